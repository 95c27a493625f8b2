/*
 * Splits a request head into its parts and joins a response head from its own. The parser walks
 * views of the caller's bytes and copies each part out, so a result doesn't depend on the input
 * staying alive. It stores field names in lower case, which lets the lookup compare them exactly.
 */
#include "base/net/http_message.hpp"

#include "base/text/trim.hpp"

namespace base::net {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Changes only A to Z, whatever the locale; every other byte stays as it came.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

std::optional<std::string> RequestHead::field(std::string_view name) const {
    std::optional<std::string> found;
    for (const HeaderField& field : fields) {
        if (field.name != name) continue;
        // A second match ends the search, even when both values are equal, so no caller takes one
        // of them for the only one.
        if (found) return std::string(kRepeatedField);
        found = field.value;
    }
    return found;
}

std::optional<RequestHead> parse_request_head(std::string_view head) {
    const auto line_end = head.find(kLineEnd);
    const std::string_view line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    if (first_space == std::string_view::npos) return std::nullopt;
    // Searching from the very next byte makes a doubled space count twice: in "GET  / HTTP/1.1"
    // the spaces are at 3, 4 and 6, and the third refuses the head.
    const auto second_space = line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos || line.find(' ', second_space + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    RequestHead request;
    request.method = std::string(line.substr(0, first_space));
    request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
    request.version = std::string(line.substr(second_space + 1));

    // Without the test for npos, adding 2 would wrap round to 1 and the request line would be read
    // again as a field.
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find(kLineEnd);
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (field.empty()) continue;
        const auto colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string_view name = field.substr(0, colon);
        if (name.find_first_of(kSpaceOrTab) != std::string_view::npos) return std::nullopt;
        request.fields.push_back({ascii_lower(name), std::string(trim(field.substr(colon + 1), kSpaceOrTab))});
    }
    return request;
}

std::string response_head(int status, std::string_view reason, const std::vector<HeaderField>& fields) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    head += reason;
    head += kLineEnd;
    for (const HeaderField& field : fields) {
        head += field.name;
        head += ": ";
        head += field.value;
        head += kLineEnd;
    }
    head += kLineEnd;
    return head;
}

}  // namespace base::net
