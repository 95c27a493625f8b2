#pragma once
// Numbers in tool output, files and protocol heads, read without the locale (GTK sets the
// process locale from the environment; a comma-decimal locale would misread "10.010000"),
// and strictly: the whole text must be the number. Callers that allow white space around
// it trim it first (base/text/trim.hpp).

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

/**
 * The whole text as a floating-point number: one optional sign, then digits with an
 * optional point and exponent ("1.5", ".5", "5.", "-2e3"), or "inf", "infinity", "nan" in
 * any case. Nothing else is allowed, white space included. A value beyond the range of a
 * double reads as an infinity, one too small as zero (with its sign).
 */
std::optional<double> parse_float(std::string_view text);

/** The whole text as ASCII decimal digits (one at least, no sign) that fit 64 bits. */
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace base
