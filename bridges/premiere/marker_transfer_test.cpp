/*
 * Checks prepare_marker_transfer on real files: which names it accepts, where the content lands,
 * and that a second write under one name replaces the first. Each name gets its own fixture, so no
 * case sees another's files.
 */
#include "bridges/premiere/marker_transfer.hpp"

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"

namespace premiere {
namespace {

TEST(PremiereMarkerTransfer, OnlyPlainNamesWithTheSuffixAreWritten) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The suffix alone is valid, since no stem is required. The NUL row passes its length, 20,
    // because a std::string made from the bare literal would end at the NUL and hold just "a".
    const Case cases[] = {
        {"interview.vlq-markers.json", true},
        {".vlq-markers.json", true},
        {"x.vlq-markers.jso", false},          // 16 bytes
        {"a/b.vlq-markers.json", false},
        {"a\\b.vlq-markers.json", false},
        {std::string("a\0b.vlq-markers.json", 20), false},
        {"interview.VLQ-markers.json", false},
        {"interview.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        auto written = prepare_marker_transfer(fixture.app, c.name, "[1]");
        if (!c.valid) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), "Invalid marker transfer filename.");
            continue;
        }
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, fixture.data_folder() / "Premiere Transfers" / c.name);
        EXPECT_EQ(read_file(*written), "[1]");
    }
}

TEST(PremiereMarkerTransfer, TheSameNameAgainReplacesTheContent) {
    PremiereFixture fixture;
    // Longer than the second content, so an overwrite without truncation would leave a tail
    // behind.
    ASSERT_TRUE(prepare_marker_transfer(fixture.app, "take.vlq-markers.json", "first, longer content"));
    auto written = prepare_marker_transfer(fixture.app, "take.vlq-markers.json", "second");
    ASSERT_TRUE(written);
    EXPECT_EQ(read_file(*written), "second");
    // A temporary file left over from the atomic write would show up here.
    EXPECT_EQ(entry_names(fixture.data_folder() / "Premiere Transfers"),
              std::vector<std::string>{"take.vlq-markers.json"});
}

}  // namespace
}  // namespace premiere
