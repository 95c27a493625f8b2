/*
 * Checks the span arithmetic against a table of ordinary, empty, reversed and endless spans, then
 * tries NaN ends, building from a duration and clamping at both ends separately.
 */
#include "media/time/time_span.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace media {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(TimeSpan, MeasuresPadsClampsAndJoinsAsAHalfOpenSpan) {
    // With no finite end, this recording can only hold back a start below zero.
    const TimeSpan recording{0, kInfinity};
    struct Case {
        const char* name;
        TimeSpan span;
        bool proper;
        double duration;
        TimeSpan padded;      // by 0.75 s, then clamped to the recording
        TimeSpan with_other;  // extended by {10, 12}
    };
    // Improper spans still go through the arithmetic: {8, 7} lasts -1 and pads to {7.25, 7.75}.
    const Case cases[] = {
        {"an ordinary span", {2, 4}, true, 2, {1.25, 4.75}, {2, 12}},
        {"a start near zero is held at zero", {0.3, 2}, true, 1.7, {0, 2.75}, {0.3, 12}},
        {"a span inside the other", {10.5, 11}, true, 0.5, {9.75, 11.75}, {10, 12}},
        {"an empty span is not proper", {5, 5}, false, 0, {4.25, 5.75}, {5, 12}},
        {"a reversed span is not proper", {8, 7}, false, -1, {7.25, 7.75}, {8, 12}},
        {"an endless span is not proper", {1, kInfinity}, false, kInfinity, {0.25, kInfinity}, {1, kInfinity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.span.is_proper(), c.proper);
        // Compared with a small tolerance, since 2 - 0.3 need not equal 1.7 exactly.
        EXPECT_DOUBLE_EQ(c.span.duration(), c.duration);
        EXPECT_EQ(c.span.padded_by(0.75).clamped_to(recording), c.padded);
        EXPECT_EQ(c.span.extended_by({10, 12}), c.with_other);
    }
    // NaN stays out of the table because it never equals itself, so the span comparisons would
    // fail.
    EXPECT_FALSE((TimeSpan{kNaN, 3}).is_proper());
    EXPECT_FALSE((TimeSpan{1, kNaN}).is_proper());
    EXPECT_EQ(TimeSpan::starting_at(12.5, 3), (TimeSpan{12.5, 15.5}));
    EXPECT_EQ((TimeSpan{2, 8}).clamped_to({3, 5}), (TimeSpan{3, 5}));
}

}  // namespace
}  // namespace media
