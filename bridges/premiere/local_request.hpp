#pragma once
// One request to the local bridge, parsed by its own strict rules: exactly one request line
// of three words ending in HTTP/1.1, the host the bridge serves, at most one authorization
// (the Bearer scheme only) and one content length, no origin and no transfer encoding, and a
// body that is one JSON value or nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace premiere_local {

inline constexpr std::size_t kMaxHeadBytes = 8192;
inline constexpr std::uint64_t kMaxBodyBytes = 2'000'000;

struct RequestHead {
    std::string method;
    std::string path;                   // as sent: no decoding, a query stays part of it
    std::optional<std::string> bearer;  // what follows "Bearer "; never empty
    std::uint64_t content_length = 0;
};

struct Request {
    std::string method;
    std::string path;
    std::optional<std::string> bearer;
    base::Json body;  // null when the request has no body
};

/**
 * The head (every byte up to and including the blank line), or nothing when it breaks a
 * rule. `host` is the one host value accepted ("127.0.0.1:47843" for the product).
 */
std::optional<RequestHead> parse_head(std::string_view head, std::string_view host);

/** The body's value: null for no bytes, else exactly one JSON value; nothing otherwise. */
std::optional<base::Json> parse_body(std::string_view body);

}  // namespace premiere_local
