/*
 * Decodes four characters at a time into up to three bytes, and gives no result at all if any
 * group breaks the rules.
 */
#include "updater/base64.hpp"

namespace updater {

namespace {

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The size check above leaves at least four characters, so looking at the second last is in
    // range.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int values[4];
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            const bool padded = last && i >= 4 - static_cast<int>(padding);
            // Only the padded tail may hold "="; elsewhere value_of gives -1 for it.
            values[i] = padded ? (c == '=' ? 0 : -1) : value_of(c);
            if (values[i] < 0) return std::nullopt;
        }
        // "TWE=" has values 19, 22, 4, 0, making 0x4D6100, which yields "Ma". "TWF=" makes
        // 0x4D6140, and its leftover 0x40 is refused.
        const unsigned group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        bytes.push_back(static_cast<char>((group >> 16) & 0xff));
        if (!last || padding < 2) bytes.push_back(static_cast<char>((group >> 8) & 0xff));
        if (!last || padding < 1) bytes.push_back(static_cast<char>(group & 0xff));
        // Bits beyond the last byte must be zero, so one text has one meaning.
        if (last && padding == 2 && (group & 0xffff) != 0) return std::nullopt;
        if (last && padding == 1 && (group & 0xff) != 0) return std::nullopt;
    }
    return bytes;
}

}  // namespace updater
