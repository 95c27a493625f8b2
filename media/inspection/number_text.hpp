#pragma once
// Numbers in tool output, read without the locale: GTK sets the process locale from the
// environment, and a comma-decimal locale would misread "10.010000".

#include <optional>
#include <string_view>

namespace media {

/**
 * The whole text as a floating-point number: an optional sign, digits with an optional
 * point and exponent, or "inf"/"nan"; no white space. Nothing when any of it is left over.
 */
std::optional<double> parse_decimal(std::string_view text);

}  // namespace media
