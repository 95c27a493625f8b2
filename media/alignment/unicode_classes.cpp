/*
 * Decodes UTF-8 text one character at a time and judges each character as white space, as a letter
 * or digit, or as neither. The functions that take text share one loop shape: decode_at yields a
 * code point and its byte length, a class test may judge it, and the position advances by that
 * length. Results that are views slice the caller's bytes without copying, so the text has to
 * outlive them. The only shared state is a C library locale, opened on first need and then kept.
 */
#include "media/alignment/unicode_classes.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstddef>

namespace media {

namespace {

/** The code point at `at` and its length in bytes; ill-formed bytes read as U+FFFD, one each. */
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and would miss
    // the range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Every early return leaves the length at one, so a caller steps past just the bad byte; the
    // full length is set only after all continuation bytes have passed.
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t count = 0;
    char32_t point = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to U+FFFD. For
    // C3 A9 the mask leaves 0x03, and shifting by six and adding 0x29 gives U+00E9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        point = lead & 0x07;
    } else {
        return U'\uFFFD';
    }
    // The text may end inside a character: a final E4 BD reads as U+FFFD for E4, and the next call
    // gives another one for BD.
    if (at + count > text.size()) return U'\uFFFD';
    for (std::size_t i = 1; i < count; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return U'\uFFFD';
        point = (point << 6) | (next & 0x3F);
    }
    length = count;
    return point;
}

/** glibc's classification for UTF-8, which follows the Unicode character database. */
locale_t utf8_classes() {
    // Initialised once, even when several threads arrive together. If both spellings fail, the
    // null result is kept as well and no later call tries again.
    static const locale_t classes = [] {
        locale_t found = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (found == static_cast<locale_t>(nullptr)) {
            found = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        }
        return found;
    }();
    return classes;
}

struct Range {
    char32_t first;
    char32_t last;
};

// Numbers that are neither letters nor decimal digits (Unicode category No), which the C
// library does not count as alphanumeric: superscripts, fractions, circled numbers.
constexpr Range kOtherNumbers[] = {
    {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}, {0x09F4, 0x09F9}, {0x0B72, 0x0B77},
    {0x0BF0, 0x0BF2}, {0x0C78, 0x0C7E}, {0x0D58, 0x0D5E}, {0x0D70, 0x0D78}, {0x0F2A, 0x0F33},
    {0x1369, 0x137C}, {0x17F0, 0x17F9}, {0x19DA, 0x19DA}, {0x2070, 0x2070}, {0x2074, 0x2079},
    {0x2080, 0x2089}, {0x2150, 0x215F}, {0x2189, 0x2189}, {0x2460, 0x249B}, {0x24EA, 0x24FF},
    {0x2776, 0x2793}, {0x2CFD, 0x2CFD}, {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F},
    {0x3251, 0x325F}, {0x3280, 0x3289}, {0x32B1, 0x32BF}, {0xA830, 0xA835}, {0x10107, 0x10133},
    {0x1F100, 0x1F10C},
};

}  // namespace

bool is_white_space(char32_t point) {
    switch (point) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x0085:
        case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return point >= 0x2000 && point <= 0x200A;
    }
}

bool is_letter_or_digit(char32_t point) {
    // ASCII is answered without the locale, so plain English text is judged the same whether or
    // not a UTF-8 locale could be opened.
    if (point < 0x80) {
        return (point >= '0' && point <= '9') || (point >= 'a' && point <= 'z') || (point >= 'A' && point <= 'Z');
    }
    for (const Range& range : kOtherNumbers) {
        if (point >= range.first && point <= range.last) return true;
    }
    const locale_t classes = utf8_classes();
    // Without a locale, characters outside ASCII and the table count as neither letter nor digit.
    if (classes == static_cast<locale_t>(nullptr)) return false;
    return ::iswalnum_l(static_cast<wint_t>(point), classes) != 0;
}

std::u32string code_points(std::string_view text) {
    std::u32string points;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) points.push_back(decode_at(text, at, length));
    return points;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && is_white_space(decode_at(text, begin, length))) begin += length;
    // For " a b " begin is 1; end moves to 2, stays there over the inner space, then becomes 4,
    // which keeps "a b". Text of white space alone leaves end equal to begin, so the result is
    // empty.
    std::size_t end = begin;
    // The end of the last character that is not white space.
    for (std::size_t at = begin; at < text.size(); at += length) {
        if (!is_white_space(decode_at(text, at, length))) end = at + length;
    }
    return text.substr(begin, end - begin);
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && is_white_space(decode_at(text, begin, length))) begin += length;
    return text.substr(begin);
}

bool starts_with_white_space(std::string_view text) {
    std::size_t length = 0;
    return !text.empty() && is_white_space(decode_at(text, 0, length));
}

bool has_letter_or_digit(std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        if (is_letter_or_digit(decode_at(text, at, length))) return true;
    }
    return false;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open. In "a  bc" the first space closes the word begun at 0, the
    // second finds none open, and 3 opens the next.
    std::size_t word_start = std::string_view::npos;
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size(); at += length) {
        const bool space = is_white_space(decode_at(text, at, length));
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace media
