/*
 * Both parsers hand the text to std::from_chars and accept it only if the parse ends exactly at
 * the end of the text. The floating-point one takes the sign off first and puts it back last; the
 * unsigned one admits no sign.
 */
#include "base/text/number_text.hpp"

#include <charconv>
#include <limits>

namespace base {

std::optional<double> parse_float(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    // from_chars takes a minus sign but not a plus sign; either is one sign, never two.
    std::string_view unsigned_part = text;
    if (!unsigned_part.empty() && (unsigned_part.front() == '+' || unsigned_part.front() == '-')) {
        unsigned_part.remove_prefix(1);
    }
    // from_chars also reads "nan(...)", which no tool or reader of ours writes.
    if (unsigned_part.empty() || unsigned_part.front() == '+' || unsigned_part.front() == '-' ||
        unsigned_part.find('(') != std::string_view::npos) {
        return std::nullopt;
    }
    double value = 0;
    const char* const end = unsigned_part.data() + unsigned_part.size();
    const auto parsed = std::from_chars(unsigned_part.data(), end, value);
    // Tested before the range error: "1e400x" is out of range too, but stops at the x and is no
    // number.
    if (parsed.ptr != end) return std::nullopt;
    if (parsed.ec == std::errc::result_out_of_range) {
        const auto exponent = unsigned_part.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && unsigned_part.substr(exponent + 1).starts_with('-');
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (parsed.ec != std::errc()) {
        return std::nullopt;
    }
    // Negating last keeps the sign of zero and infinity: "-1e-400" gives -0.0.
    return negative ? -value : value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // Both tests are needed: "18446744073709551616" is read to its end but overflows, while "12x"
    // converts but stops early.
    if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
    return value;
}

}  // namespace base
