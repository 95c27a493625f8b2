/*
 * Runs tables of texts through the two number parsers, where an empty optional stands for a
 * refusal. Results that equality cannot judge, NaN and negative zero, are tested apart from the
 * table.
 */
#include "base/text/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/text/trim.hpp"

namespace base {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ParseFloat, TakesTheWholeTextAsOneNumberOrNothing) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"10.010000", 10.01}, {"-0.5", -0.5},   {"+.5", 0.5},          {"5.", 5.0},
        {"1e3", 1000.0},      {"2.5E-1", 0.25}, {"inf", kInfinity},    {"-Infinity", -kInfinity},
        {"1e400", kInfinity}, {"-1e400", -kInfinity}, {"1e-400", 0.0},
        // Anything around or inside the number, and a second sign, make it no number.
        {"", std::nullopt},   {"+", std::nullopt},    {"-", std::nullopt},   {"+-1", std::nullopt},
        {"-+1", std::nullopt}, {"++1", std::nullopt}, {" 1", std::nullopt},  {"10.0 ", std::nullopt},
        {"+ 1", std::nullopt}, {"10,5", std::nullopt}, {"1.5s", std::nullopt}, {"0x10", std::nullopt},
        {"1e", std::nullopt},  {"N/A", std::nullopt},  {"nan(1)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact equality is sound here: the parser and the compiler both round 10.01 to the
        // nearest double.
        EXPECT_EQ(parse_float(c.text), c.value);
    }
    // NaN is unequal even to itself, so a table row could not pass. A refusal becomes 0 and fails
    // the test.
    EXPECT_TRUE(std::isnan(parse_float("NaN").value_or(0)));
    // -0.0 equals 0.0, so the sign bit has to be asked for; a refusal becomes 1, whose sign bit is
    // clear.
    EXPECT_TRUE(std::signbit(parse_float("-1e-400").value_or(1)));
    EXPECT_EQ(parse_float(trim(" \t12.5\n")), 12.5);
}

TEST(ParseUnsigned, TakesDecimalDigitsThatFitSixtyFourBits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // The two long rows are the largest 64-bit value and one more, the exact edge of overflow.
    const Case cases[] = {
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_unsigned(c.text), c.value);
    }
}

}  // namespace
}  // namespace base
