#pragma once
// Strict standard base64 (RFC 4648 with padding): what minisign keys, signatures and the
// update manifest carry. Anything else (blanks, missing or misplaced padding, other
// alphabets) is refused rather than guessed at.

#include <optional>
#include <string>
#include <string_view>

namespace updater {

std::optional<std::string> decode_base64(std::string_view text);

}  // namespace updater
