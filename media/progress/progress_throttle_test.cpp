#include "media/progress/progress_throttle.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace media {
namespace {

using std::chrono::milliseconds;

// A run of values with the time each arrives at, and what reaches the page.
TEST(ProgressThrottle, SendsOnlyChangedValuesAndNoFasterThanItsInterval) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> arrivals;  // milliseconds from the start, value
        std::vector<double> sent;
        std::optional<double> held_back;
    };
    const Case cases[] = {
        {"a repeated value is sent once", {{0, 50}, {100, 50}, {200, 50}, {300, 50}}, {50}, std::nullopt},
        {"changes far apart are each sent", {{0, 5}, {100, 10}, {200, 15}}, {5, 10, 15}, std::nullopt},
        {"changes within the interval wait for it", {{0, 5}, {10, 6}, {20, 7}, {60, 8}}, {5, 8}, std::nullopt},
        {"the last change held back is sent at the end", {{0, 95}, {10, 100}}, {95}, 100.0},
        {"a held-back value that came back to the sent one is not sent again",
         {{0, 40}, {10, 41}, {20, 40}}, {40}, std::nullopt},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        ProgressThrottle throttle(milliseconds(50));
        const auto start = ProgressThrottle::Clock::time_point{};
        std::vector<double> sent;
        for (const auto& [at, value] : run.arrivals) {
            if (throttle.admit(value, start + milliseconds(at))) sent.push_back(value);
        }
        EXPECT_EQ(sent, run.sent);
        EXPECT_EQ(throttle.held_back(), run.held_back);
        EXPECT_EQ(throttle.held_back(), std::nullopt) << "a held-back value is sent once";
    }
}

// The job sends a held-back value once the interval has passed, even when the tool prints
// nothing more for a while; that send counts for the interval like any other.
TEST(ProgressThrottle, AHeldBackValueSentLateCountsForTheInterval) {
    ProgressThrottle throttle(milliseconds(50));
    const auto at = [](int ms) { return ProgressThrottle::Clock::time_point{} + milliseconds(ms); };
    EXPECT_TRUE(throttle.admit(5, at(0)));
    EXPECT_FALSE(throttle.admit(50, at(10)));
    EXPECT_TRUE(throttle.holding());
    EXPECT_EQ(throttle.held_back(at(60)), 50.0);
    EXPECT_FALSE(throttle.holding());
    EXPECT_FALSE(throttle.admit(51, at(70)));
    EXPECT_TRUE(throttle.admit(52, at(120)));
}

}  // namespace
}  // namespace media
