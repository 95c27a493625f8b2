/*
 * Checks UTF-8 repair on byte strings in memory, and reading and writing on real files in a
 * temporary folder that each file test makes anew. The read test shows the repair applied to file
 * content and the refusals for paths that are no regular file; the write tests look at what is on
 * disk afterwards: content, mode, links and leftovers.
 */
#include "shell/text_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/files/utf8.hpp"
#include "tests/support/temp_folder.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// U+FFFD, the replacement character, as UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// A sequence that starts well and breaks off counts once: E2 82 before z gives one replacement.
// Bytes that can never form a character together count singly: A0 may not follow ED, so ED A0 80
// gives three.
TEST(RepairUtf8, ReplacesEachInvalidSequenceOnce) {
    struct Case {
        const char* name;
        // A std::string, so that the NUL row keeps its length of 3; made from the bare literal it
        // would end after the a.
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"valid text is unchanged", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
        {"a lone continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"a Latin-1 byte", "caf\xE9!", "caf" + kReplacement + "!"},
        {"a truncated three-byte sequence is one replacement", "a\xE2\x82z", "a" + kReplacement + "z"},
        {"a truncated sequence at the end", "a\xF0\x9F\x8E", "a" + kReplacement},
        {"an overlong encoding", "\xC0\xAF", kReplacement + kReplacement},
        {"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base::repair_utf8(c.bytes), c.expected);
    }
}

TEST(TextFiles, ReadReplacesInvalidBytesAndRefusesWhatIsNoRegularFile) {
    TempFolder folder;
    write_file(folder / "latin1.srt", "1\nCaf\xE9\n");
    auto text = read_text_file(folder / "latin1.srt");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "1\nCaf" + kReplacement + "\n");

    auto missing = read_text_file(folder / "missing.srt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto directory = read_text_file(folder.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");

    // A FIFO without a writer would block an ordinary open for ever.
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto from_fifo = read_text_file(fifo);
    ASSERT_FALSE(from_fifo);
    // read_text_file words this refusal itself to name the path; the directory's system text above
    // passes through unchanged.
    EXPECT_EQ(from_fifo.error(), "That is not a regular file: " + fifo.native());
}

TEST(TextFiles, WriteReplacesTheFileAndKeepsItsMode) {
    TempFolder folder;
    const fs::path target = folder / "captions.srt";
    // Longer than the new text, so an overwrite in place would leave an old tail behind.
    write_file(target, "old text that is longer than the new one");
    // Unlike the 0600 a new file gets, so a lost mode shows.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_TRUE(write_text_file(target, "new"));
    EXPECT_EQ(read_file(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(TextFiles, WriteReplacesALinkInsteadOfWritingThroughIt) {
    TempFolder folder;
    write_file(folder / "elsewhere.txt", "keep me");
    fs::create_symlink(folder / "elsewhere.txt", folder / "link.srt");
    ASSERT_TRUE(write_text_file(folder / "link.srt", "written"));
    EXPECT_EQ(read_file(folder / "elsewhere.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder / "link.srt"));
    EXPECT_EQ(read_file(folder / "link.srt"), "written");
}

TEST(TextFiles, WriteIntoAMissingFolderFailsWithTheSystemText) {
    TempFolder folder;
    // The failed lstat is passed over here; the error comes from the write itself.
    auto written = write_text_file(folder / "no" / "such.srt", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace shell
