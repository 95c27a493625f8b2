/*
 * Exercises guarded reads and atomic replacement on real files in temporary folders. A table of
 * files pins down what `read` accepts and the exact error for what it refuses; the other tests
 * cover temporary names, the bytes written and what remains after a failed write. Several
 * expectations hold Linux error numbers and texts. The planted-link test relies on the
 * process-wide counter, so no other write may happen between its load of the counter and its own
 * writes.
 */
#include "bridges/premiere/exchange_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/file_size_limit.hpp"

namespace premiere {
namespace {

// The total includes both quotes: 2,000,000 gives 1,999,998 letters. It must be at least 2, or the
// unsigned subtraction wraps round.
std::string json_string_of_length(std::size_t total_bytes) {
    return "\"" + std::string(total_bytes - 2, 'a') + "\"";
}

TEST(PremiereGuardedRead, RefusesWhatThePanelShouldNotHaveWritten) {
    testing_support::TempFolder temp;
    const fs::path valid = temp / "valid.json";
    write_file(valid, R"({"b":1,"a":{"d":true,"c":[2,1]}})");

    const std::string at_limit = json_string_of_length(2'000'000);
    // 257 levels take just 514 bytes, so depth and not size decides those cases.
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // A file of the folder with the given content, made when the case runs.
    const auto file = [&](const char* name, std::string content) {
        // The name and content are copied because this closure outlives the call that makes it;
        // `temp` lives as long as the test and can be held by reference.
        return [&temp, name, content] {
            write_file(temp / name, content);
            return temp / name;
        };
    };
    struct Case {
        const char* name;
        // Run inside the loop, so a file appears when its case starts. The cases share one folder
        // and therefore use different file names.
        std::function<fs::path()> make;
        std::string expected_error;  // empty: the read succeeds
        std::string expected_value;  // compact text of the value read
    };
    const Case cases[] = {
        {"members come back sorted at every depth", [&] { return valid; }, "", R"({"a":{"c":[2,1],"d":true},"b":1})"},
        {"a symbolic link to a valid file",
         [&] {
             // The link leads to a file that reads well by itself, so the refusal can only come
             // from the link.
             fs::create_symlink(valid, temp / "link.json");
             return temp / "link.json";
         },
         kSymbolicLinkText, ""},
        {"a FIFO without a writer does not block",
         [&] {
             ::mkfifo((temp / "fifo.json").c_str(), 0600);
             // Opening a FIFO to read normally waits for a writer, so a reader that lost its
             // non-blocking open would hang here instead of failing an expectation.
             return temp / "fifo.json";
         },
         "not a regular file", ""},
        {"a folder",
         [&] {
             fs::create_directory(temp / "folder.json");
             return temp / "folder.json";
         },
         "Is a directory (os error 21)", ""},
        {"a missing file", [&] { return temp / "missing.json"; }, "No such file or directory (os error 2)", ""},
        {"exactly 2,000,000 bytes", file("limit.json", at_limit), "", at_limit},
        {"2,000,001 bytes", file("over.json", json_string_of_length(2'000'001)), kTooLargeText, ""},
        {"an empty file", file("empty.json", ""), kInvalidFileText, ""},
        {"a byte-order mark before the value", file("bom.json", "\xEF\xBB\xBF{}"), kInvalidFileText, ""},
        {"two values one after the other", file("two.json", "{} {}"), kInvalidFileText, ""},
        {"nesting deeper than 256 levels", file("deep.json", nested(257)), kInvalidFileText, ""},
        {"nesting of exactly 256 levels", file("nested.json", nested(256)), "", nested(256)},
        {"bytes that are not UTF-8 inside a text", file("latin1.json", "\"caf\xE9\""), kInvalidFileText, ""},
        {"a bare array with white space around it", file("array.json", " [1, 2]\n"), "", "[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read(c.make());
        if (c.expected_error.empty()) {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(base::dump_compact(*value), c.expected_value);
        } else {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error(), c.expected_error);
        }
    }
}

// Works on names alone: nothing is created, so the folders need not exist.
TEST(PremiereAtomicWrite, TemporaryNameReplacesTheExtensionWithProcessAndNumber) {
    struct Case {
        const char* target;
        const char* temporary;
    };
    const Case cases[] = {
        {"/b/desktop.json", "/b/desktop.512.7.tmp"},
        {"/b/a1b2c3d4.story.json", "/b/a1b2c3d4.story.512.7.tmp"},
        {"/b/noextension", "/b/noextension.512.7.tmp"},
        {"/b/.hidden", "/b/.hidden.512.7.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(temporary_path(c.target, 512, 7), fs::path(c.temporary));
    }
}

TEST(PremiereAtomicWrite, WritesSortedCompactTextWithoutAFinalLineBreak) {
    testing_support::TempFolder temp;
    const fs::path target = temp / "workflow.json";
    // The members are out of order at both levels, so the expected text shows that nested objects
    // are sorted too.
    ASSERT_TRUE(atomic(target, Json{{"stage", "setup"}, {"jobId", "job-0001"}, {"nested", {{"z", 1}, {"a", 2}}}}));
    EXPECT_EQ(read_file(target), R"({"jobId":"job-0001","nested":{"a":2,"z":1},"stage":"setup"})");
    // The folder listing shows that the temporary file was renamed and not copied and left behind.
    EXPECT_EQ(entry_names(temp.path()), std::vector<std::string>{"workflow.json"});
}

TEST(PremiereAtomicWrite, APlantedLinkAtTheTemporaryNameFailsTheWriteAndUsesUpItsNumber) {
    testing_support::TempFolder temp;
    const fs::path target = temp / "desktop.json";
    const fs::path outside = temp / "outside.txt";
    write_file(target, "old");
    write_file(outside, "untouched");

    // The counter holds the number the next write will take, since a write uses the value from
    // before its increment. That lets the test predict the temporary name.
    const std::uint64_t number = next_temporary_number.load();
    const fs::path planted = temporary_path(target, ::getpid(), number);
    fs::create_symlink(outside, planted);

    // Exclusive creation fails on an existing name even when it is a link, so the write does not
    // reach the file outside.
    auto failed = atomic(target, Json{{"protocol", 1}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "File exists (os error 17)");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(outside), "untouched");
    EXPECT_TRUE(fs::is_symlink(planted)) << "what the write did not create is not removed";

    // The link is still in place, but this write takes the next number and so another temporary
    // name.
    ASSERT_TRUE(atomic(target, Json{{"protocol", 1}}));
    // If the counter started at 7, the failed write took 7 and the successful one 8, which leaves
    // 9.
    EXPECT_EQ(next_temporary_number.load(), number + 2);
    EXPECT_EQ(read_file(target), R"({"protocol":1})");
}

TEST(PremiereAtomicWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    testing_support::TempFolder temp;
    const fs::path target = temp / "workflow.json";
    write_file(target, "old");
    {
        // The JSON text is 32 bytes, well over the limit of 8, so the failure comes while writing,
        // after the temporary file was created. The inner scope ends the limiter before the
        // remaining checks.
        testing_support::FileSizeLimit limit(8);
        auto failed = atomic(target, Json{{"jobId", "a-much-longer-job-id"}});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "File too large (os error 27)");
    }
    EXPECT_EQ(read_file(target), "old");
    // One entry left means that the failed write removed its own temporary file.
    EXPECT_EQ(entry_names(temp.path()), std::vector<std::string>{"workflow.json"});
}

}  // namespace
}  // namespace premiere
