#pragma once
// Character classes that the speech tool's texts are judged by: Unicode white space, and
// whether a piece of text carries a letter or a digit (or only punctuation and symbols).
// The texts are UTF-8 that was already repaired; ill-formed bytes count as U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace media {

/** The Unicode White_Space property. */
bool is_white_space(char32_t point);

/** The Unicode Alphabetic or Numeric property (letters, marks of letters, digits, numbers). */
bool is_letter_or_digit(char32_t point);

/** The code points of UTF-8 text. */
std::u32string code_points(std::string_view text);

/** `text` without white space at its start and end. */
std::string_view trim_white_space(std::string_view text);

/** `text` without white space at its start. */
std::string_view trim_leading_white_space(std::string_view text);

/** Whether the first character of `text` is white space. */
bool starts_with_white_space(std::string_view text);

/** Whether any character of `text` is a letter or a digit. */
bool has_letter_or_digit(std::string_view text);

/** The words of `text`, separated by runs of white space. */
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace media
