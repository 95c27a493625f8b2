#pragma once
// The plain HTTP/1.x forms of our loopback servers: a request head split into its request
// line and header fields, and a response head written from its parts. Servers whose peers
// fix a byte-exact grammar of their own parse the head that Connection::read_head gives
// them themselves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::net {

struct HeaderField {
    std::string name;
    std::string value;
};

/** The optional white space of a head: around field values, inside a Range value. */
inline constexpr std::string_view kSpaceOrTab = " \t";

/** What a field given more than once reads as: a line break, which no single field holds. */
inline constexpr std::string_view kRepeatedField = "\n";

struct RequestHead {
    std::string method;
    std::string target;
    std::string version;
    std::vector<HeaderField> fields;  // names in ASCII lower case, values without surrounding spaces and tabs

    /** The value of the field `name` (lower case); `kRepeatedField` when it was given twice. */
    std::optional<std::string> field(std::string_view name) const;
};

/**
 * A head of the form "METHOD SP TARGET SP VERSION", then "name: value" lines, each line ended
 * by CR LF (the blank line at the end may be there or not). Nothing when the request line
 * has another number of single spaces, or a field line has no name, no colon, or white
 * space in its name.
 */
std::optional<RequestHead> parse_request_head(std::string_view head);

/** "HTTP/1.1 <status> <reason>", every field as "Name: value", each line and the blank line ended by CR LF. */
std::string response_head(int status, std::string_view reason, const std::vector<HeaderField>& fields);

}  // namespace base::net
