#pragma once
// JSON helpers shared by every subsystem: compact and indented writing that never throws
// on invalid UTF-8, strict parsing of text from outside, and the descriptions of values
// used in "invalid type" texts.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base {

// Objects keep their members in insertion order: records are written with their fields in
// declaration order. Free-form objects that must be sorted are sorted by whoever builds them.
using Json = nlohmann::ordered_json;

/** Compact text; invalid UTF-8 inside strings is replaced, never thrown. */
std::string dump_compact(const Json& value);

/** Indented by `indent` spaces, invalid UTF-8 replaced. */
std::string dump_indented(const Json& value, int indent);

enum class ByteOrderMark { Refuse, Accept };

/**
 * Parses a whole JSON document from outside. Nesting deeper than `max_depth` is refused
 * (deep documents would otherwise exhaust the stack of the recursive reader).
 * The error text is the reader's description; callers add their own lead-in.
 */
Result<Json> parse_json(std::string_view text, ByteOrderMark mark = ByteOrderMark::Refuse,
                        int max_depth = 256);

/** The deepest nesting of arrays and objects in the text (strings skipped). */
int json_nesting_depth(std::string_view text);

/**
 * How a value is named in mismatch texts: null, boolean `true`, integer `5`,
 * floating point `1.5`, string "x", sequence, map.
 */
std::string describe_unexpected(const Json& value);

/** "invalid type: {found}, expected {expected}". */
std::string invalid_type(const Json& found, std::string_view expected);

}  // namespace base
