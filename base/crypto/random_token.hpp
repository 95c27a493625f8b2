#pragma once
// Secrets made per run or per pairing (the page bridge's token, the media server's address,
// pairing challenges): bytes from the kernel's generator, never from anything weaker.

#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace base {

/**
 * `byte_count` random bytes from getrandom(2), as 2 × `byte_count` lower-case hexadecimal
 * digits. When the kernel gives none, the error text says so; there is no fallback.
 */
Result<std::string> random_token(std::size_t byte_count);

}  // namespace base
