/*
 * Checks the reload budget with its default limits by feeding it series of end times and comparing
 * each answer. The times are passed in, so no test waits on a real clock.
 */
#include "shell/reload_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBudget, APageThatKeepsDyingIsReloadedThreeTimesAMinuteAndNoMore) {
    struct Case {
        const char* name;
        std::vector<std::chrono::seconds> ends;  // when the page's process ended, from the first end
        std::vector<bool> reloaded;
    };
    // At 61s the reload of 0s has left the window and two remain, so the end is granted. At 60s in
    // the last case 1s and 2s remain; counting the refused 3s would make three and refuse it.
    const Case cases[] = {
        {"a single end", {0s}, {true}},
        {"the fourth end within a minute", {0s, 5s, 10s, 15s}, {true, true, true, false}},
        {"ends a minute apart", {0s, 60s, 120s, 180s, 240s}, {true, true, true, true, true}},
        {"an old reload no longer counts", {0s, 5s, 10s, 61s}, {true, true, true, true}},
        {"a refused end is not counted", {0s, 1s, 2s, 3s, 59s, 60s}, {true, true, true, false, false, true}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ReloadBudget budget;
        const auto start = ReloadBudget::Clock::time_point{} + 1h;
        std::vector<bool> reloaded;
        for (auto end : each.ends) reloaded.push_back(budget.allow(start + end));
        EXPECT_EQ(reloaded, each.reloaded);
    }
}

}  // namespace
}  // namespace shell
