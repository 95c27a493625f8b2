/*
 * Exercises the file helpers against a real file system: the tests that touch files build a
 * scratch folder, set up an awkward situation in it, such as a link, a write cut short or a moved
 * folder, and check both the result and what is left on disk. Error texts are compared whole, with
 * their Linux error numbers. Table-driven tests loop over named cases, so a failure says which one
 * broke. Order matters in several places: files get their age after they are written, and
 * descriptors are opened before folders move.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/atomic_write.hpp"
#include "base/files/directory_listing.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/unique_fd.hpp"
#include "base/files/utf8.hpp"
#include "base/resource_tools.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/temp_folder.hpp"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

namespace {

// Counts the direct entries only, hidden ones included, so a leftover temporary file raises the
// count even though its name starts with a point.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(Utf8, RepairReplacesEachMaximalInvalidPartOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string repaired;
    };
    // The replacement character U+FFFD in UTF-8. One stands for each longest run that could still
    // have begun a valid form: E2 82 at the end is such a run and gives one, while in ED A0 80 the
    // A0 may not follow ED, so the three bytes fall singly and give three.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ascii", "plain text", "plain text"},
        {"valid multi-byte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5"},
        {"stray lead byte before ascii", "a\xC3z", "a" + r + "z"},
        {"lone continuation byte", "\x80x", r + "x"},
        {"three-byte form cut at the end", "ab\xE2\x82", "ab" + r},
        {"overlong two-byte form", "\xC0\x80", r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"split four-byte form then ascii", "\xF0\x9F\x8Ex", r + "x"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base::repair_utf8(c.bytes), c.repaired);
        EXPECT_EQ(base::is_valid_utf8(c.bytes), c.bytes == c.repaired);
        EXPECT_TRUE(base::is_valid_utf8(base::repair_utf8(c.bytes)));
    }
}

TEST(AtomicWrite, CreatesAndReplacesWithTheMaskedMode) {
    TempFolder scratch;
    const fs::path target = scratch / "project.json";
    // The mask belongs to the whole process, so it is fixed here for a known result and put back
    // after the writes. 0666 without the bits of 022 gives the 0644 expected below.
    const mode_t previous_mask = ::umask(022);
    ASSERT_TRUE(base::write_file_atomically(target, "first", 0666));
    // The length is given because a string built from the literal alone would end at the nul: 6 +
    // 1 + 8 = 15 bytes. This write also meets an existing target, so it covers replacement.
    ASSERT_TRUE(base::write_file_atomically(target, std::string("second\0with nul", 15), 0666));
    ::umask(previous_mask);

    EXPECT_EQ(read_file(target), std::string("second\0with nul", 15));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(entries_in(scratch.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicWrite, ALinkAtTheTargetIsReplacedAndItsTargetUntouched) {
    TempFolder scratch;
    const fs::path outside = scratch / "outside" / "secret.txt";
    write_file(outside, "outside content");
    fs::create_directories(scratch / "project");
    const fs::path target = scratch / "project" / "project.json";
    fs::create_symlink(outside, target);

    // Opening the target for writing would follow the link and change the file outside. Renaming
    // over it swaps the link itself, which is what the three checks tell apart.
    ASSERT_TRUE(base::write_file_atomically(target, "new document", 0666));

    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(target), "new document");
    EXPECT_EQ(read_file(outside), "outside content");
}

TEST(AtomicWrite, AWriteThatFailsHalfWayKeepsTheOldFile) {
    TempFolder scratch;
    const fs::path target = scratch / "transcript.srt";
    write_file(target, "old transcript");

    // The limit lives only inside the lambda, so it is gone before the checks run. 4096 bytes
    // cannot fit within 8, so the failure comes after the temporary file exists and before the
    // rename.
    auto written = [&] {
        // Writes of this process stop after 8 bytes, as on a disk that fills up.
        testing_support::FileSizeLimit limit(8);
        return base::write_file_atomically(target, std::string(4096, 'x'), 0666);
    }();

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    EXPECT_EQ(read_file(target), "old transcript");
    EXPECT_EQ(entries_in(scratch.path()), 1u) << "the temporary file is removed";
}

TEST(AtomicWrite, FailuresLeaveTheTargetAsItWas) {
    TempFolder scratch;
    fs::create_directories(scratch / "a folder" / "inside");
    auto onto_folder = base::write_file_atomically(scratch / "a folder", "x");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(scratch / "a folder" / "inside"));

    auto missing_folder = base::write_file_atomically(scratch / "nowhere" / "file", "x");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");

    // Linux file systems commonly limit a name to 255 bytes. 300 is over that by itself; 250 below
    // fits, although a temporary name built from the whole of it would take 1 + 250 + 1 + 12 + 4 =
    // 268.
    auto too_long = base::write_file_atomically(scratch / std::string(300, 'n'), "x");
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "File name too long (os error 36)");
    EXPECT_EQ(entries_in(scratch.path()), 1u);

    // A name just under the limit works, although its temporary name would be longer.
    EXPECT_TRUE(base::write_file_atomically(scratch / std::string(250, 'n'), "x"));
}

// Sets a file's (or a link's own) modification time `seconds` into the past.
void age_by(const fs::path& path, long seconds) {
    // Index 0 is the access time and index 1 the modification time, the one that staleness goes
    // by. Without the no-follow flag a link's target would be aged instead.
    timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(StaleTemporaries, OnlyOldRegularFilesOfTheTargetsOwnTemporaryNameAreRemoved) {
    TempFolder scratch;
    constexpr long kOld = 3600;  // the default age is 15 minutes
    struct Case {
        const char* name;
        long age_seconds;
        bool removed;
    };
    // Ages of 16 and 14 minutes stand on either side of the 15-minute default, and the old files
    // with one flaw in the name show that age alone is not enough for removal.
    const Case cases[] = {
        {".project.json.0123456789ab.tmp", kOld, true},
        {".project.json.ffffffffffff.tmp", 16 * 60, true},
        {".project.json.aaaaaaaaaaaa.tmp", 0, false},       // another save is writing it now
        {".project.json.bbbbbbbbbbbb.tmp", 14 * 60, false},  // not yet old enough
        {".project.json.0123456789a.tmp", kOld, false},     // one digit short
        {".project.json.0123456789abc.tmp", kOld, false},   // one digit too many
        {".project.json.0123456789AB.tmp", kOld, false},    // our digits are lower case
        {".project.json.0123456789ag.tmp", kOld, false},
        {".project.json.0123456789ab.tmp.bak", kOld, false},
        {"project.json.0123456789ab.tmp", kOld, false},  // not hidden
        {".transcript.srt.0123456789ab.tmp", kOld, false},  // another target's
        {".project.json.0123456789ab", kOld, false},
        {"project.json", kOld, false},
    };
    for (const Case& c : cases) {
        write_file(scratch / c.name, "x");
        age_by(scratch / c.name, c.age_seconds);
    }
    // Our writes make neither folders nor links under these names.
    fs::create_directory(scratch / ".project.json.cccccccccccc.tmp");
    age_by(scratch / ".project.json.cccccccccccc.tmp", kOld);
    // The link leads to an old regular file, `project.json` from the table, so a check that
    // followed it would take it for a leftover. Ageing the link itself makes its kind the sole
    // reason it stays.
    fs::create_symlink(scratch / "project.json", scratch / ".project.json.dddddddddddd.tmp");
    age_by(scratch / ".project.json.dddddddddddd.tmp", kOld);

    base::remove_stale_temporaries(scratch.path(), "project.json");

    for (const Case& c : cases) EXPECT_EQ(fs::exists(scratch / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(scratch / ".project.json.cccccccccccc.tmp"));
    EXPECT_TRUE(fs::is_symlink(scratch / ".project.json.dddddddddddd.tmp"));
    EXPECT_EQ(read_file(scratch / "project.json"), "x");
}

// In a folder that only we write into, the leftovers of every target's writes go, and
// nothing else: the same age and the same form of name, whatever the target was.
TEST(StaleTemporaries, InAFolderOfOurOwnTheLeftoversOfAnyTargetAreRemoved) {
    TempFolder scratch;
    constexpr long kOld = 3600;
    struct Case {
        const char* name;
        long age_seconds;
        bool removed;
    };
    // `..0123456789ab.tmp` has nothing between its leading point and the point before the digits,
    // so no target name; `.a.0123456789ab.tmp` has the shortest possible one. In
    // `.0f1e2d.json0123456789ab.tmp` the twelve digits follow an `n` where the point is due.
    const Case cases[] = {
        {".0f1e2d.json.0123456789ab.tmp", kOld, true},
        {".a.0123456789ab.tmp", kOld, true},
        {".0f1e2d.json.aaaaaaaaaaaa.tmp", 0, false},  // being written now
        {"..0123456789ab.tmp", kOld, false},         // no target name
        {".0f1e2d.json0123456789ab.tmp", kOld, false},
        {".0f1e2d.json.0123456789AB.tmp", kOld, false},
        {"0f1e2d.json.0123456789ab.tmp", kOld, false},
        {"0f1e2d.json", kOld, false},
    };
    for (const Case& c : cases) {
        write_file(scratch / c.name, "x");
        age_by(scratch / c.name, c.age_seconds);
    }
    base::remove_all_stale_temporaries(scratch.path());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(scratch / c.name), !c.removed) << c.name;
}

// A file staged in an open folder lands in that folder, wherever its path has gone since;
// one dropped without being put in place leaves nothing behind.
TEST(StagedFile, StaysInTheFolderItWasStagedIn) {
    TempFolder scratch;
    fs::create_directories(scratch / "project");
    write_file(scratch / "project" / "project.json", "old");
    // An open folder descriptor refers to the folder and not to its path, so it still leads there
    // after the rename below.
    const base::UniqueFd folder(::open((scratch / "project").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    auto staged = base::StagedFile::stage_in(folder.get(), "project.json", "new", 0666);
    ASSERT_TRUE(staged) << staged.error();
    {
        auto dropped = base::StagedFile::stage_in(folder.get(), "transcript.srt", "never placed", 0666);
        ASSERT_TRUE(dropped) << dropped.error();
    }
    // A new, empty folder takes over the old path, so a replacement done by path would fail or
    // land in the wrong place; `project` must stay empty.
    fs::rename(scratch / "project", scratch / "moved");
    fs::create_directories(scratch / "project");

    ASSERT_TRUE(staged->replace());
    EXPECT_EQ(read_file(scratch / "moved" / "project.json"), "new");
    EXPECT_TRUE(fs::is_empty(scratch / "project"));
    EXPECT_EQ(entries_in(scratch / "moved"), 1u) << "no temporary file is left behind";
    EXPECT_FALSE(staged->replace()) << "once only";
    EXPECT_FALSE(base::StagedFile::stage_in(folder.get(), "../escape", "x", 0666)) << "one plain name only";
}

namespace {

// Every name the listing hands out, sorted; each is checked to be reachable through its folder.
std::vector<std::string> names_of(base::DirectoryListing& listing) {
    // File systems list in an order of their own, so sorting is what makes the result comparable.
    // Names are copied because the listing's pointer is good only until the next call.
    std::vector<std::string> names;
    while (const char* name = listing.next()) {
        struct stat status {};
        EXPECT_EQ(::fstatat(listing.folder(), name, &status, AT_SYMLINK_NOFOLLOW), 0) << name;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(DirectoryListing, ListsEveryEntryButTheDotsWhereverTheCallersDescriptorStands) {
    TempFolder scratch;
    write_file(scratch / "clip.mov", "x");
    write_file(scratch / ".hidden", "x");
    fs::create_directories(scratch / "sub");
    const std::vector<std::string> all = {".hidden", "clip.mov", "sub"};

    const base::UniqueFd folder(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    // The caller reads its own descriptor to the end: a listing sharing that position would
    // find nothing.
    char entries[4096];
    while (::syscall(SYS_getdents64, folder.get(), entries, sizeof entries) > 0) {
    }
    {
        auto drained = base::DirectoryListing::of(folder.get());
        ASSERT_TRUE(drained) << drained.error();
        EXPECT_EQ(names_of(*drained), all);
        // Made while `drained` is still alive and already at its end, so two listings of one
        // folder must not share a position either.
        auto again = base::DirectoryListing::of(folder.get());
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(names_of(*again), all);
    }
    EXPECT_NE(::fcntl(folder.get(), F_GETFD), -1) << "the caller's descriptor stays open";
    auto by_path = base::DirectoryListing::at(scratch.path());
    ASSERT_TRUE(by_path) << by_path.error();
    EXPECT_EQ(names_of(*by_path), all);

    const base::UniqueFd file(::open((scratch / "clip.mov").c_str(), O_RDONLY | O_CLOEXEC));
    struct Case {
        const char* name;
        base::Result<base::DirectoryListing> listing;
        std::string error;
    };
    // A relative lookup through -1 fails as a bad descriptor, and one through a regular file fails
    // because `.` needs a folder to start from, so these errors arise before any stream exists.
    const Case failures[] = {
        {"a missing folder", base::DirectoryListing::at(scratch / "missing"), "No such file or directory (os error 2)"},
        {"a file by path", base::DirectoryListing::at(scratch / "clip.mov"), "Not a directory (os error 20)"},
        {"an open file", base::DirectoryListing::of(file.get()), "Not a directory (os error 20)"},
        {"no descriptor", base::DirectoryListing::of(-1), "Bad file descriptor (os error 9)"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.listing);
        EXPECT_EQ(c.listing.error(), c.error);
    }
}

TEST(UniqueFd, CloseReportsItsErrorAndNeverClosesTwice) {
    TempFolder scratch;
    write_file(scratch / "a", "a");
    const auto open_a = [&] { return base::UniqueFd(::open((scratch / "a").c_str(), O_RDONLY | O_CLOEXEC)); };

    base::UniqueFd closed = open_a();
    ASSERT_TRUE(closed);
    // Kept because `closed` forgets it, and because POSIX gives the lowest free number to the next
    // open, which lets the test predict the reuse.
    const int number = closed.get();
    EXPECT_TRUE(closed.close());
    EXPECT_FALSE(closed);
    {
        // The number is free again and the next open takes it: the emptied owner must leave
        // the new descriptor alone, at a second close as when it goes.
        base::UniqueFd reused = open_a();
        ASSERT_EQ(reused.get(), number);
        auto second = closed.close();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "Bad file descriptor (os error 9)");
        // Assigning over an owner makes it give up what it holds; if the number were still held,
        // this would close the file that `reused` owns.
        closed = base::UniqueFd();
        EXPECT_NE(::fcntl(reused.get(), F_GETFD), -1);
    }

    base::UniqueFd behind_its_back = open_a();
    // Closing the raw number makes the owner's own close fail. The owner must be empty even then,
    // or its destructor would try the number again, by which time another file could have it.
    ASSERT_EQ(::close(behind_its_back.get()), 0);
    auto failed = behind_its_back.close();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Bad file descriptor (os error 9)");
    EXPECT_FALSE(behind_its_back);
}

TEST(GuardedRead, ReadsRegularFilesUpToTheLimit) {
    TempFolder scratch;
    write_file(scratch / "ten", "0123456789");
    fs::create_symlink(scratch / "ten", scratch / "link");
    fs::create_directories(scratch / "folder");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a blocking
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        fs::path path;
        std::size_t limit;
        base::Links links;
        std::optional<base::ErrorKind> failure;  // none: the read succeeds
        std::string text;                        // content, or the error text
    };
    using base::ErrorKind;
    using base::Links;
    // The limit is inclusive: ten bytes pass at 10 and fail at 9. The refused and followed link
    // rows use the same path, so only the `Links` choice decides between an error on opening and
    // the content.
    const Case cases[] = {
        {"exactly the limit", scratch / "ten", 10, Links::Refuse, std::nullopt, "0123456789"},
        {"one byte over", scratch / "ten", 9, Links::Refuse, ErrorKind::TooLarge, "larger than 9 bytes"},
        {"link refused", scratch / "link", 100, Links::Refuse, ErrorKind::Open,
         "Too many levels of symbolic links (os error 40)"},
        {"link followed", scratch / "link", 100, Links::Follow, std::nullopt, "0123456789"},
        {"folder", scratch / "folder", 100, Links::Follow, ErrorKind::NotRegular, "Is a directory (os error 21)"},
        {"fifo does not block", scratch / "fifo", 100, Links::Follow, ErrorKind::NotRegular, base::kNotRegularFileText},
        {"missing", scratch / "missing", 100, Links::Follow, ErrorKind::Open, "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = base::read_regular_file(c.path, c.limit, c.links);
        ASSERT_EQ(read.has_value(), !c.failure.has_value());
        if (c.failure) {
            EXPECT_EQ(read.error(), c.text);
            EXPECT_EQ(read.error_kind(), *c.failure);
        } else {
            EXPECT_EQ(*read, c.text);
        }
    }
}

// A caller that tells kinds apart may sit behind layers that pass the failure on early.
TEST(GuardedRead, EarlyReturnsPassTheKindOn) {
    TempFolder scratch;
    write_file(scratch / "ten", "0123456789");
    // Ten bytes against a limit of 9 fail inside `length`, and the error crosses two changes of
    // result type, from text to a size and from a size to nothing. Each early return must carry
    // the kind along with the text.
    const auto length = [&]() -> base::Result<std::size_t> {
        return OV_TRY(base::read_regular_file(scratch / "ten", 9, base::Links::Refuse)).size();
    };
    const auto check = [&]() -> base::Result<void> {
        OV_TRY_VOID(length());
        return {};
    };
    const base::Result<void> checked = check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "larger than 9 bytes");
    EXPECT_EQ(checked.error_kind(), base::ErrorKind::TooLarge);
}

TEST(ResourceTools, FindsOnlyRegularFilesInTheWhisperFolder) {
    TempFolder scratch;
    const fs::path tools = scratch / "resources" / "whisper";
    write_file(tools / "ffprobe", "#!/bin/sh\n");
    write_file(scratch / "elsewhere" / "real-ffmpeg", "binary");
    fs::create_symlink(scratch / "elsewhere" / "real-ffmpeg", tools / "ffmpeg");
    fs::create_directories(tools / "whisper-cli");
    fs::create_symlink(scratch / "gone", tools / "dangling");

    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"ffprobe", true},       // a regular file, executable or not
        {"ffmpeg", true},        // a link counts by its target
        {"whisper-cli", false},  // a folder by that name counts as missing
        {"dangling", false},
        {"absent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = base::tool(scratch.path(), c.name);
        ASSERT_EQ(path.has_value(), c.found);
        if (c.found) {
            // The path expected for `ffmpeg` is the link's own place among the tools, not the file
            // it leads to.
            EXPECT_EQ(*path, tools / c.name);
        } else {
            EXPECT_EQ(path.error(), std::string("Local transcription is not bundled correctly: missing ") + c.name +
                                        ". Reinstall Orvane.");
        }
    }
}
