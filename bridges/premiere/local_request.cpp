/*
 * Turns the raw bytes of one HTTP request into a RequestHead and a JSON body, refusing the request
 * at a broken rule instead of repairing it. parse_head checks once that the bytes are UTF-8, cuts
 * them into lines, then reads the request line and the headers with the helpers above it. The
 * splitting helpers return views into the caller's bytes, so these must outlive them; RequestHead
 * holds copies. parse_body is a separate call because the body's extent comes from the parsed
 * content length.
 */
#include "bridges/premiere/local_request.hpp"

#include <vector>

#include "base/files/utf8.hpp"
#include "base/json_exact.hpp"

namespace premiere_local {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBearerScheme = "Bearer ";

// The length of the white-space character at `at` of valid UTF-8 text, 0 when there is
// none there. White space is Unicode's: the ASCII controls tab to carriage return, space,
// and U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    // Reading past the end yields 0, which matches no byte looked for below, so a sequence cut
    // short needs no bounds check of its own.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead == ' ' || (lead >= '\t' && lead <= '\r')) return 1;
    if (lead == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
    if (lead == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;
    if (lead == 0xE2 && byte(at + 1) == 0x80) {
        const unsigned last = byte(at + 2);
        // For example, E2 80 AF is U+202F and counts, while E2 80 8B (U+200B) does not.
        if ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF) return 3;
    }
    if (lead == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) return 3;
    if (lead == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;
    return 0;
}

// The length of the UTF-8 sequence that starts with `lead` (text known to be valid).
std::size_t sequence_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// A run of white space separates once and never yields an empty word, so "GET  /pair HTTP/1.1"
// with two spaces still gives three words.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    std::size_t word_start = std::string_view::npos;
    while (at < text.size()) {
        if (const std::size_t space = white_space_at(text, at); space > 0) {
            if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
            at += space;
            continue;
        }
        if (word_start == std::string_view::npos) word_start = at;
        at += sequence_length(static_cast<unsigned char>(text[at]));
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::string_view trim_white_space(std::string_view text) {
    const std::vector<std::string_view> words = split_white_space(text);
    if (words.empty()) return {};
    const auto first = static_cast<std::size_t>(words.front().data() - text.data());
    const auto end = static_cast<std::size_t>(words.back().data() + words.back().size() - text.data());
    // Cuts from the first word's start to the last word's end, so inner white space stays: " a  b
    // " becomes "a  b".
    return text.substr(first, end - first);
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// An optional "+" and one or more ASCII digits that fit 64 bits.
std::optional<std::uint64_t> content_length(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently: after
        // 1844674407370955161 a digit 5 still fits (UINT64_MAX), a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string_view> split_lines(std::string_view head) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = head.find(kLineEnd);
        // Without a further line end, `end` is npos and the rest is taken, so the result has at
        // least one line, even for empty input.
        lines.push_back(head.substr(0, end));
        if (end == std::string_view::npos) return lines;
        head.remove_prefix(end + kLineEnd.size());
    }
}

}  // namespace

std::optional<RequestHead> parse_head(std::string_view head, std::string_view host) {
    if (!base::is_valid_utf8(head)) return std::nullopt;
    const std::vector<std::string_view> lines = split_lines(head);

    const std::vector<std::string_view> request_line = split_white_space(lines.front());
    if (request_line.size() != 3 || request_line[2] != "HTTP/1.1") return std::nullopt;
    RequestHead parsed;
    parsed.method = request_line[0];
    parsed.path = request_line[1];

    bool seen_host = false;
    bool seen_length = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        // Only the first colon divides, so a host value keeps the colon before its port.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string name = ascii_lower(line.substr(0, colon));
        const std::string_view value = trim_white_space(line.substr(colon + 1));
        if (name.empty()) continue;
        // Refused whatever the value: the body is measured by Content-Length alone, and browsers
        // attach Origin to cross-origin requests.
        if (name == "origin" || name == "transfer-encoding") return std::nullopt;
        if (name == "host") {
            if (seen_host || value != host) return std::nullopt;
            seen_host = true;
        } else if (name == "authorization") {
            // The scheme is matched case-sensitively. "Bearer " with nothing after it was trimmed
            // to "Bearer" and fails here too.
            if (parsed.bearer || value.substr(0, kBearerScheme.size()) != kBearerScheme ||
                value.size() <= kBearerScheme.size()) {
                return std::nullopt;
            }
            parsed.bearer = std::string(value.substr(kBearerScheme.size()));
        } else if (name == "content-length") {
            const auto length = content_length(value);
            if (seen_length || !length) return std::nullopt;
            // A flag is needed because a declared length of 0 looks the same as the default.
            seen_length = true;
            parsed.content_length = *length;
        }
    }
    // Checked after the loop because headers may come in any order; a missing length counts as 0,
    // and exactly 2,000,000 passes.
    if (!seen_host || parsed.content_length > kMaxBodyBytes) return std::nullopt;
    return parsed;
}

std::optional<base::Json> parse_body(std::string_view body) {
    // Zero bytes are not a JSON value, so they are handled before the parser.
    if (body.empty()) return base::Json(nullptr);
    auto value = base::parse_json_sorted(body);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace premiere_local
