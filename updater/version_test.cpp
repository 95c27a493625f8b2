/*
 * Tests parsing and ordering together: every version compared here first goes through
 * parse_version.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

namespace updater {
namespace {

TEST(Versions, CompareNumberByNumberNotAsText) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // As text, "0.1.10" would sort before "0.1.9" because '1' < '9'; as numbers, 10 > 9.
    for (const Case c : {Case{"0.1.9", "0.1.10"}, Case{"0.1.10", "0.1.11"}, Case{"0.9.99", "0.10.0"},
                         Case{"1.0.0", "10.0.0"}, Case{"0.1.10", "v0.2.0"}}) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        EXPECT_LT(*parse_version(c.lower), *parse_version(c.higher));
    }
    EXPECT_EQ(*parse_version("0.1.10"), *parse_version("v0.1.10"));
}

TEST(Versions, AnythingButThreeNumbersIsRefused) {
    // "0.01.1" has three numbers but a leading zero; " 0.1.10" shows that spaces are not trimmed.
    for (const char* text : {"", "0.1", "0.1.10.1", "0.1.x", "0.01.1", "0.1.10-beta", " 0.1.10", "0..1", "-1.0.0"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_version(text));
    }
}

}  // namespace
}  // namespace updater
