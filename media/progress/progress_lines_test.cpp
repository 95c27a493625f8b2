/*
 * Feeds both line parsers tables of good, foreign and malformed lines and compares each result,
 * including the empty ones.
 */
#include "media/progress/progress_lines.hpp"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(ProgressLines, OutTimeLinesGivePercentsBetween0And99) {
    struct Case {
        const char* line;
        std::optional<double> percent;
    };
    // Over 2.5 seconds, 1,250,000 µs is 50 percent, and 99,000,000 µs would be 3960, so it is
    // capped. The out_time_ms line has the same digits but another prefix.
    const Case cases[] = {
        {"out_time_us=1250000", 50.0}, {"out_time_us=N/A", std::nullopt}, {"out_time_us=99000000", 99.0},
        {"out_time_us=-5000", 0.0},    {"out_time_ms=1250000", std::nullopt}, {"progress=end", std::nullopt},
        {"out_time_us=", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(progress_percent(c.line, 2.5), c.percent);
    }
}

TEST(ProgressLines, FrameLinesGiveTheFramesWrittenSoFar) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> frames;
    };
    // Zero is a valid count; a sign or trailing letter is not.
    const Case cases[] = {
        {"frame=0", 0}, {"frame=2500", 2500}, {"frame=", std::nullopt}, {"frame=-1", std::nullopt},
        {"frame=12a", std::nullopt}, {"fps=25.0", std::nullopt}, {"out_time_us=1000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(progress_frames(c.line), c.frames);
    }
}

}  // namespace
}  // namespace media
