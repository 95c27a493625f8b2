// libFuzzer target for the HTTP layer's head reader: the input is what a client sends, read
// by a Connection through a socket pair up to the head limit, then split into its request
// line and fields. Any crash, sanitizer report or broken promise of the reader ends the run.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/net/connection.hpp"
#include "base/net/http_message.hpp"

namespace {

constexpr std::size_t kLimit = 4096;  // small, so inputs reach past it
constexpr std::string_view kHeadEnd = "\r\n\r\n";

void require(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    base::UniqueFd client(ends[0]);
    base::net::Connection connection(base::UniqueFd(ends[1]), std::chrono::milliseconds(0));
    // What fits the socket's buffer arrives at once; the client then ends its side.
    const ssize_t sent = ::send(client.get(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(client.get(), SHUT_WR);
    const std::string_view arrived = input.substr(0, sent > 0 ? static_cast<std::size_t>(sent) : 0);

    const base::net::ReadOutcome head = connection.read_head(kLimit);
    const std::size_t found = arrived.substr(0, kLimit).find(kHeadEnd);
    if (found != std::string_view::npos) {
        // The head is exactly the bytes up to the first blank line, never more.
        require(head.complete() && head.bytes == arrived.substr(0, found + kHeadEnd.size()));
        const auto rest = connection.read_exact(arrived.size() - head.bytes.size());
        require(rest.complete() && rest.bytes == arrived.substr(head.bytes.size()));
    } else {
        require(!head.complete());
        require(head.end == (arrived.size() >= kLimit ? base::net::ReadEnd::TooLarge : base::net::ReadEnd::Closed));
        return 0;
    }

    const auto request = base::net::parse_request_head(head.bytes);
    if (!request) return 0;
    for (const std::string* part : {&request->method, &request->target, &request->version}) {
        require(part->find(' ') == std::string::npos && part->find("\r\n") == std::string::npos);
    }
    for (const base::net::HeaderField& field : request->fields) {
        require(!field.name.empty() && field.name.find_first_of(" \t:") == std::string::npos);
        for (char c : field.name) require(!(c >= 'A' && c <= 'Z'));
        require(field.value.empty() || (field.value.front() != ' ' && field.value.back() != ' '));
        const auto value = request->field(field.name);
        require(value && (*value == field.value || *value == base::net::kRepeatedField));
    }
    return 0;
}
