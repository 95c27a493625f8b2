#pragma once
// For tests of what changes the whole process for good, such as stopping every child when
// the application ends: the check runs in a process of its own (a death test re-run from
// the start) and must exit with status 0. `check` is a callable answering what went wrong,
// empty when nothing did; that text is what the test shows when it fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define EXPECT_IN_OWN_PROCESS(check)                                  \
    do {                                                              \
        GTEST_FLAG_SET(death_test_style, "threadsafe");               \
        EXPECT_EXIT(                                                  \
            {                                                         \
                const std::string ov_failure_ = (check)();            \
                std::fputs(ov_failure_.c_str(), stderr);              \
                std::fflush(stderr);                                  \
                std::_Exit(ov_failure_.empty() ? 0 : 1);              \
            },                                                        \
            ::testing::ExitedWithCode(0), "");                        \
    } while (false)
