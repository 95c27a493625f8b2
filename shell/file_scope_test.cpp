/*
 * Pins down which spellings of a path a run's grants accept, what a refusal says, and that grants
 * live in the scope object alone. Most tests share one set of three grants; the last makes its
 * own.
 */
#include "shell/file_scope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

using namespace std::string_literals;

// One run's scope: a file picked in a dialog, a picked folder and a dropped file.
void grant_run(FileScope& scope) {
    scope.allow_file("/home/ed/exports/story.srt");
    // The trailing slash has to be stripped when granted, or the parent of take1.srt, which has
    // none, would not match.
    scope.allow_folder_children("/home/ed/interviews/");
    scope.allow_file("/tmp/dropped/clip.fcpxml");
}

TEST(FileScope, GrantsOnlyWhatWasPickedOrDropped) {
    FileScope scope;
    grant_run(scope);
    struct Case {
        const char* name;
        std::string path;
        bool allowed;
        std::string normalised;
    };
    // Dot segments are resolved first: "interviews/day2/../take1.srt" becomes a direct child and
    // passes, while "interviews/../secrets.txt" becomes "/home/ed/secrets.txt", whose parent was
    // not granted.
    const Case cases[] = {
        {"picked file", "/home/ed/exports/story.srt", true, "/home/ed/exports/story.srt"},
        {"sibling of a picked file", "/home/ed/exports/other.srt", false, ""},
        {"file directly inside a picked folder", "/home/ed/interviews/take1.srt", true, "/home/ed/interviews/take1.srt"},
        {"grandchild of a picked folder", "/home/ed/interviews/day2/take1.srt", false, ""},
        {"the picked folder itself", "/home/ed/interviews", false, ""},
        {"dropped file", "/tmp/dropped/clip.fcpxml", true, "/tmp/dropped/clip.fcpxml"},
        {"dot segments are resolved before the check", "/home/ed/interviews/day2/../take1.srt", true,
         "/home/ed/interviews/take1.srt"},
        {"dot segments cannot climb out of a folder", "/home/ed/interviews/../secrets.txt", false, ""},
        {"dot segments cannot reach a grandchild through the folder", "/home/ed/interviews/./day2/x.srt", false, ""},
        {"repeated separators", "/home//ed/exports///story.srt", true, "/home/ed/exports/story.srt"},
        {"relative path", "exports/story.srt", false, ""},
        {"relative path with dot segments", "../ed/exports/story.srt", false, ""},
        {"NUL inside the path", "/home/ed/exports/story.srt\0.txt"s, false, ""},
        {"empty path", "", false, ""},
        {"root", "/", false, ""},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output.
        SCOPED_TRACE(c.name);
        auto checked = scope.check(c.path);
        EXPECT_EQ(checked.has_value(), c.allowed) << (checked ? checked->native() : checked.error());
        // EXPECT_EQ lets the test run on after a mismatch, so the path is read only when there is
        // one.
        if (c.allowed && checked) {
            EXPECT_EQ(checked->native(), c.normalised);
        }
    }
}

TEST(FileScope, RefusalsExplainThemselves) {
    FileScope scope;
    grant_run(scope);
    auto outside = scope.check("/etc/passwd");
    // Asserted rather than expected, because the next step reads the error, which exists only on a
    // refusal.
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(),
              "Orvane has no access to /etc/passwd. Choose the file in a dialog or drop it onto the window first.");
    auto relative = scope.check("story.srt");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), "That path is not absolute: story.srt");
    // The `s` suffix keeps all eight characters; a plain literal would end at the NUL and be
    // checked as "/tmp/a".
    auto nul = scope.check("/tmp/a\0b"s);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "That path is not valid.");
}

TEST(FileScope, ANewRunStartsEmpty) {
    {
        FileScope first_run;
        grant_run(first_run);
        // Proves the grants took effect, so the refusals below come from the new object and not
        // from a grant that failed.
        ASSERT_TRUE(first_run.check("/tmp/dropped/clip.fcpxml"));
    }
    const FileScope after_restart;
    EXPECT_FALSE(after_restart.check("/tmp/dropped/clip.fcpxml"));
    EXPECT_FALSE(after_restart.check("/home/ed/interviews/take1.srt"));
}

TEST(FileScope, AGrantWithDotSegmentsIsNormalisedToo) {
    FileScope scope;
    scope.allow_file("/home/ed/a/../b/story.srt");
    EXPECT_TRUE(scope.check("/home/ed/b/story.srt"));
    // A relative grant is dropped silently, not taken as relative to the root.
    scope.allow_file("relative/ignored.srt");
    EXPECT_FALSE(scope.check("/relative/ignored.srt"));
}

}  // namespace
}  // namespace shell
