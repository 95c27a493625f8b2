#pragma once
// UTF-8 checking and repair for bytes that come from files, tools and the file system.

#include <string>
#include <string_view>

namespace base {

/** Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF). */
bool is_valid_utf8(std::string_view bytes);

/**
 * `bytes` with every ill-formed sequence replaced by U+FFFD: one replacement for each
 * maximal prefix of a valid sequence, or for a single byte that starts none.
 */
std::string repair_utf8(std::string_view bytes);

}  // namespace base
