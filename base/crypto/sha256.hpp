#pragma once
// SHA-256 in the form the application exchanges it everywhere: 64 lower-case hexadecimal
// digits (model files, alignment job keys, the bridges' token digests and identifiers).

#include <string>
#include <string_view>

namespace base {

/** Two lower-case hexadecimal digits for every byte, in order. */
std::string lower_hex(std::string_view bytes);

/** SHA-256 of `bytes` as 64 lower-case hexadecimal digits. */
std::string sha256_hex(std::string_view bytes);

}  // namespace base
