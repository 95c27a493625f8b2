#pragma once
// Secrets for pairing, from the kernel's random source.

#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace premiere {

/** `bytes` random bytes as lower-case hexadecimal digits, two per byte; fails rather than weaken. */
base::Result<std::string> random_hex(std::size_t bytes);

}  // namespace premiere
