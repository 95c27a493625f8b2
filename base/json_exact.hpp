#pragma once
// JSON for exchange files that peers write and read: objects with their members in
// ascending byte order of the keys, an equality that tells the integer 1 from the number
// 1.0, and refusal of an object that names a member twice.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace base {

enum class RepeatedMembers { Allow, Refuse };

/**
 * Parses one whole JSON document, as `parse_json` does (a byte-order mark refused, nesting
 * deeper than `max_depth` refused), and gives every object its members in ascending byte
 * order. Objects with many members cost O(n log n), never quadratic time. With
 * `RepeatedMembers::Refuse`, an object that names a key twice is an error; otherwise the
 * last one wins.
 */
Result<Json> parse_json_sorted(std::string_view text, RepeatedMembers repeats = RepeatedMembers::Allow,
                               int max_depth = 256);

/** A copy of `value` whose objects, at every depth, hold their members in ascending byte order. */
Json sorted_members(const Json& value);

/** Compact text with the members of every object in ascending byte order. */
std::string dump_sorted_compact(const Json& value);

/**
 * Equal kinds and equal values: objects with the same member names (in any order) and equal
 * values, arrays element by element, integers by value (signed or not) and non-integers by
 * value; an integer never equals a number written with a fraction or an exponent.
 */
bool exactly_equal(const Json& left, const Json& right);

/** The member `key` of `object`; null when `object` is not an object or lacks it. */
const Json* find_member(const Json& object, std::string_view key);

/** Whether `value` is a JSON integer (no fraction, no exponent) equal to `expected`. */
bool is_integer(const Json& value, std::int64_t expected);

/** Whether `value` is a JSON integer of at least 0 (the value is then `get<std::uint64_t>()`). */
bool is_non_negative_integer(const Json& value);

}  // namespace base
