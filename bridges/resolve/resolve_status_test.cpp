/*
 * Drives the Resolve bridge through real files in a throwaway home folder and checks what it
 * answers and what it leaves on disk. Most tests build a ResolveHome, which points HOME at a
 * temporary folder until it is destroyed, then lay out an install root, helper scripts and bridge
 * files, call the bridge and compare the result. The order matters: the bridge finds its folder
 * through HOME, so the fixture has to exist before the first call. Status answers are turned into
 * JSON first, so member names, nulls and message texts are pinned as the page receives them.
 */
#include "bridges/resolve/resolve_status.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/folder_walk.hpp"
#include "bridges/resolve/helper_scripts.hpp"
#include "bridges/resolve/resolve_files.hpp"
#include "bridges/resolve/resolve_folders.hpp"
#include "bridges/resolve/resolve_install_root.hpp"
#include "bridges/resolve/resolve_test_support.hpp"
#include "bridges/resolve/story_staging.hpp"
#include "tests/support/peak_memory.hpp"

namespace resolve {
namespace {

using namespace test_support;

const char* const kScriptNames[] = {"01 Send clip to Orvane.lua", "02 Create Orvane timeline.lua",
                                    "03 Check connection.lua"};

// Scripts 01 and 02 are written on every call, so a test that wants no helper at all has to skip
// this function. The two flags leave out config.ov or script 03, the two files whose absence the
// status cases look at.
void put_helper_files(const ResolveHome& home, bool config, bool checker = true) {
    if (config) write_file(home.scripts() / "config.ov", "return {}\n");
    write_file(home.scripts() / kScriptNames[0], "-- 01");
    write_file(home.scripts() / kScriptNames[1], "-- 02");
    if (checker) write_file(home.scripts() / kScriptNames[2], "-- 03");
}

TEST(ResolveStatus, StateFollowsResolveTheHelperFilesAndTheHandshake) {
    enum class Handshake { None, Empty, NotJson, OldHelper, Folder };
    struct Case {
        const char* name;
        bool resolve;
        bool config;
        bool checker;
        Handshake handshake;
        const char* state;
    };
    // The rows are ordered by which check wins. A missing Resolve gives Unavailable even with
    // helper and handshake in place, then a missing config.ov or script 03 gives NotInstalled, and
    // the handshake decides between the last two states. Its content plays no part: `{}`, broken
    // JSON and an old helper version all count as Connected, while a folder of that name does not
    // count as a handshake.
    const Case cases[] = {
        {"no Resolve, helper and handshake present", false, true, true, Handshake::Empty, "Unavailable"},
        {"no helper", true, false, false, Handshake::None, "NotInstalled"},
        {"helper without config.ov", true, false, true, Handshake::Empty, "NotInstalled"},
        {"helper without script 03", true, true, false, Handshake::Empty, "NotInstalled"},
        {"helper, no handshake", true, true, true, Handshake::None, "RestartRequired"},
        {"handshake {}", true, true, true, Handshake::Empty, "Connected"},
        {"handshake not JSON", true, true, true, Handshake::NotJson, "Connected"},
        {"handshake of helper version 1", true, true, true, Handshake::OldHelper, "Connected"},
        {"handshake is a folder", true, true, true, Handshake::Folder, "RestartRequired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps the files of one row from deciding the state of the next.
        ResolveHome home;
        if (c.resolve) home.install_resolve();
        put_helper_files(home, c.config, c.checker);
        switch (c.handshake) {
            case Handshake::None: break;
            case Handshake::Empty: write_file(home.bridge() / "resolve.json", "{}"); break;
            case Handshake::NotJson: write_file(home.bridge() / "resolve.json", "{\"protocol\":"); break;
            case Handshake::OldHelper: write_file(home.bridge() / "resolve.json", R"({"helperVersion":1})"); break;
            case Handshake::Folder: fs::create_directories(home.bridge() / "resolve.json"); break;
        }
        const auto status = resolve_status(home.install_root());
        ASSERT_TRUE(status) << status.error();
        const base::Json json = to_json(*status);
        EXPECT_EQ(json["state"], c.state);
        EXPECT_EQ(json["installed"], c.resolve);
        // The version comes from the fixture's default welcome text, "DaVinci Resolve Studio
        // 18.6.4.", without the full stop that ends the sentence. Without an install folder it is
        // null, not an empty text.
        EXPECT_EQ(json["version"], c.resolve ? base::Json("18.6.4") : base::Json(nullptr));
        // helperInstalled is independent of Resolve itself: the first case expects true here
        // although its state is Unavailable.
        EXPECT_EQ(json["helperInstalled"], c.config && c.checker);
        EXPECT_EQ(json["edition"], "Resolve detected");
    }
}

// Compares the whole answer as one string, so a renamed, added or moved member fails here. The
// outer members keep a fixed order that is not alphabetical, while the listed request, written as
// protocol, kind, jobId, comes back as jobId, kind, protocol.
TEST(ResolveStatus, WritesItsMembersInOrderWithTheStateMessage) {
    ResolveHome home;
    home.install_resolve();
    put_helper_files(home, true);
    write_file(home.bridge() / "resolve.json", "{}");
    // One file of each listed kind. The handshake resolve.json lies in the same folder and must
    // not turn up in any of the three lists.
    write_file(home.bridge() / "1700000000-123456.source.json", R"({"protocol":1,"kind":"source","jobId":"1700000000-123456"})");
    write_file(home.bridge() / "job-0001.receipt.json", R"({"jobId":"job-0001","state":"complete","updatedAt":9})");
    write_file(home.bridge() / "resolve.event.json", R"({"kind":"connection","updatedAt":7})");
    const auto status = resolve_status(home.install_root());
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(base::dump_compact(to_json(*status)),
              R"({"state":"Connected","installed":true,"version":"18.6.4","edition":"Resolve detected",)"
              R"("helperInstalled":true,"folder":")" + home.bridge().string() + R"(",)"
              R"("message":"Resolve is connected. Run a Resolve command whenever you are ready.",)"
              R"("requests":[{"jobId":"1700000000-123456","kind":"source","protocol":1}],)"
              R"("receipts":[{"jobId":"job-0001","state":"complete","updatedAt":9}],)"
              R"("events":[{"kind":"connection","updatedAt":7}],"listingProblem":null})");
}

// Each poll runs on the main thread: a folder flooded with large clip requests must cost one
// call bounded memory, whatever the folder holds. (Its time is measured by bench_resolve_status.)
TEST(ResolveStatus, AFloodOfLargeClipRequestsCostsOneCallBoundedMemory) {
    // Resolve is not installed in this home, which is why the expected message below starts with
    // the text for Unavailable. The folder is listed all the same.
    ResolveHome home;
    for (int i = 0; i < 100; ++i) {
        // Counting from 100000 keeps the identifiers equally long, from 1700000000-100000 to
        // 1700000000-100099, so the 100 files have the same size and the number that fits does not
        // depend on which are read first.
        const std::string job = "1700000000-" + std::to_string(100000 + i);
        write_file(home.bridge() / (job + ".source.json"), padded_request(job, kExchangeFileLimit - 1000));
    }
    write_file(home.bridge() / "job-0001.receipt.json", R"({"jobId":"job-0001","state":"complete","updatedAt":9})");

    // The peak is reset after the files are written, so that the memory used to build about 200 MB
    // of requests is not charged to the call under test.
    testing_support::reset_peak_memory();
    const std::size_t before = testing_support::resident_memory_bytes();
    auto status = resolve_status(home.install_root());
    ASSERT_TRUE(status) << status.error();
    // Taken before the status is moved into to_json, after which its lists can no longer be relied
    // on.
    const std::size_t receipts = status->receipts.size();
    const base::Json json = to_json(std::move(*status));
    const std::string answer = base::dump_compact(json);
    // Read after the answer has been dumped, so the peak covers reading, parsing and writing
    // together.
    const std::size_t peak = testing_support::peak_memory_bytes();

    // The receipt is still listed although the requests have used up their allowance: a flood of
    // one kind must not hide the helper's results.
    EXPECT_EQ(receipts, 1u);
    // Two requests fit in the allowance; the user is told of the other 98.
    EXPECT_EQ(json["requests"].size(), 2u);
    const std::string passed_over =
        "98 clip requests were passed over: the Resolve bridge folder holds too many files. Remove old files from it, "
        "then send the clip again.";
    EXPECT_EQ(json["message"], std::string(state_message(ConnectionState::Unavailable)) + " " + passed_over);
    EXPECT_EQ(json["listingProblem"], passed_over);
    // The extra 1,000 bytes leave room for what surrounds the listed items: state, folder path,
    // message and the receipt.
    EXPECT_LE(answer.size(), kMaxListedBytes + 1000);
    // The answer holds at most the allowance; the reading, parsing and writing of it a few
    // times that. The 100 files together are 200 MB.
    constexpr std::size_t kBound = 64u * 1024 * 1024;
    // Both numbers are unsigned. Taking the smaller one away gives 0 when the peak is below the
    // starting size, for example 50 - min(50, 60), where 50 - 60 would wrap to a huge number and
    // fail the test.
    EXPECT_LT(peak - std::min(peak, before), kBound + testing_support::kSanitizerAllowance);
}

// Keeps the listed order. An item without a jobId becomes "(none)", so it shows up in a failed
// comparison and is not silently dropped.
std::vector<std::string> job_ids(const base::Json& listed) {
    std::vector<std::string> ids;
    for (const base::Json& item : listed) ids.push_back(item.value("jobId", std::string("(none)")));
    return ids;
}

// A long-used bridge folder: each job's staged XML and story record, which the application
// never removes, and the helper's receipt and event. Each new clip request is listed on
// every poll until the page takes it up, and nothing is said to be passed over.
TEST(ResolveStatus, ANewClipRequestIsListedOnEveryCallBesideTheHandOffsOfALongUse) {
    ResolveHome home;
    ASSERT_TRUE(bridge_dir());
    // Writes what the helper leaves behind for a job it has imported. The later receipt count
    // depends on this being called once for each job.
    const auto finished = [&](const std::string& job) {
        write_file(home.bridge() / (job + ".receipt.json"), R"({"jobId":")" + job + R"(","state":"complete","updatedAt":9})");
        write_file(home.bridge() / (job + ".event.json"), R"({"jobId":")" + job + R"(","message":"Timeline created.","updatedAt":9})");
    };
    // 600 jobs: 1,200 of the application's own files.
    for (int i = 0; i < 600; ++i) {
        // Four files for each job make 2,400 entries before the first round. The old jobs start
        // with 1600000000 and the new ones with 1700000000, so no new request shares an identifier
        // with a finished job.
        const std::string job = "1600000000-" + std::to_string(100000 + i);
        write_file(home.bridge() / (job + ".xml"), "<xmeml version=\"5\"/>");
        write_file(home.bridge() / (job + ".story.json"), R"({"jobId":")" + job + R"("})");
        finished(job);
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string job = "1700000000-" + std::to_string(100000 + round);
        write_file(home.bridge() / (job + ".source.json"), padded_request(job, 400));
        // Three calls in a row show that listing a request does not use it up; it stays until
        // resolve_consume_source removes it.
        for (int call = 0; call < 3; ++call) {
            auto status = resolve_status(home.install_root());
            ASSERT_TRUE(status) << status.error();
            const base::Json json = to_json(std::move(*status));
            // Exactly one identifier is expected, so a request from an earlier round that was not
            // removed would fail here as well as a missing new one.
            EXPECT_EQ(job_ids(json["requests"]), std::vector<std::string>{job});
            // The receipt of the current round is written at the end of the loop, so round 0
            // expects 600 and round 19 expects 619.
            EXPECT_EQ(json["receipts"].size(), 600u + round);
            EXPECT_EQ(json["listingProblem"], nullptr);
        }
        // The page takes it up, and the story made from it is staged and imported.
        ASSERT_TRUE(resolve_consume_source(job));
        // Staging adds the job's XML and story record to the folder, as real use does, so the
        // bridge's own files keep growing in number from round to round.
        ASSERT_TRUE(resolve_stage_story(ResolveStory{job, "project-1", "Garden", "<xmeml version=\"5\"/>"}));
        finished(job);
    }
}

// Whatever the folder holds, one poll walks at most so many entries, and says so when there
// were more, in the message and on its own for the page to show at once.
TEST(ResolveStatus, AFolderPastTheWalkCapIsReported) {
    const std::string cut_short =
        "The Resolve bridge folder holds more than 20,000 files and only that many were looked at, so a clip request "
        "may be missing. Remove old files from it.";
    struct Case {
        const char* name;
        std::size_t entries;
        // Held as JSON so that null, for nothing to report, and a text can be compared with the
        // member in the same way.
        base::Json problem;
    };
    const Case cases[] = {
        {"at the cap", base::kMaxWalkedEntries, nullptr},
        {"one past it", base::kMaxWalkedEntries + 1, cut_short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolveHome home;
        ASSERT_TRUE(bridge_dir());
        write_file(home.bridge() / "1700000000-123456.source.json", padded_request("1700000000-123456", 400));
        // Starts at 1 because the clip request is already the first entry. With a cap of 20,000
        // this writes 19,999 empty files for the first case and 20,000 for the second, which is
        // exactly one entry too many.
        for (std::size_t i = 1; i < c.entries; ++i) write_file(home.bridge() / ("job-" + std::to_string(100000 + i) + ".xml"), "");
        auto status = resolve_status(home.install_root());
        ASSERT_TRUE(status) << status.error();
        const base::Json json = to_json(std::move(*status));
        const std::string message = state_message(ConnectionState::Unavailable);
        EXPECT_EQ(json["message"], c.problem.is_null() ? message : message + " " + cut_short);
        EXPECT_EQ(json["listingProblem"], c.problem);
        // Checked only at the cap. Past it, the order in which the file system hands out entries
        // decides whether the request is among those walked, so neither answer could be expected.
        if (c.problem.is_null()) EXPECT_EQ(job_ids(json["requests"]), std::vector<std::string>{"1700000000-123456"});
    }
}

// Uses lstat so that a link reports its own mode and not its target's. The mask drops the file
// type, so a regular file's 0100644 becomes 0644. A path that cannot be examined gives 0, which
// fails the comparisons made with it here.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// An earlier version made the bridge folder 0755, and the helper scripts write their files
// with the file-creation mask: the first command of a run makes the folder and its files
// this user's alone, without following a link out of it.
TEST(ResolveBridgeModes, AFolderAnEarlierVersionLeftOpenIsMadePrivateOnFirstUse) {
    ResolveHome home;
    fs::create_directories(home.bridge());
    // One name for each kind of file the bridge folder collects, from both the application and the
    // helper scripts.
    const std::vector<std::string> old_files = {"1700000000-123456.xml", "1700000000-123456.story.json",
                                                "1700000000-123456.receipt.json", "1700000000-123456.event.json",
                                                "current-story.lua"};
    for (const std::string& name : old_files) {
        write_file(home.bridge() / name, "{}");
        // The mode is set outright because the one a new file gets depends on the mask of the
        // process running the tests.
        ASSERT_EQ(::chmod((home.bridge() / name).c_str(), 0644), 0);
    }
    const fs::path outside = home.temp() / "outside.json";
    write_file(outside, "{}");
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    // The link has the name of a genuine event file, so it cannot escape the change of modes by
    // its name. A plain chmod on it would reach the file outside, whose mode is checked at the
    // end.
    fs::create_symlink(outside, home.bridge() / "linked.event.json");
    ASSERT_EQ(::chmod(home.bridge().c_str(), 0755), 0);

    ASSERT_TRUE(resolve_status(home.install_root()));
    EXPECT_EQ(mode_of(home.bridge()), 0700u);
    for (const std::string& name : old_files) EXPECT_EQ(mode_of(home.bridge() / name), 0600u) << name;
    EXPECT_EQ(mode_of(outside), 0644u) << "a link is not followed";
}

// The texts are compared by content, since state_message returns C strings and comparing those
// directly would compare addresses.
TEST(ResolveStatus, MessagesOfTheFourStates) {
    EXPECT_STREQ(state_message(ConnectionState::Unavailable), "DaVinci Resolve is not installed. Use the XML workflow.");
    EXPECT_STREQ(state_message(ConnectionState::NotInstalled), "Set up Resolve to install the helper.");
    EXPECT_STREQ(state_message(ConnectionState::RestartRequired),
                 "Restart Resolve, then run Workspace \u2192 Scripts \u2192 Orvane \u2192 03 Check connection.");
    EXPECT_STREQ(state_message(ConnectionState::Connected),
                 "Resolve is connected. Run a Resolve command whenever you are ready.");
}

TEST(ResolveStatus, CreatesTheBridgeFolderAndReportsItsPathAsText) {
    // The byte 0xFF can occur in a Linux file name but not in UTF-8. The folder is created under
    // the raw name, while the reported path shows U+FFFD (EF BF BD) in its place, so that text is
    // fit for display and JSON but does not name the real folder.
    ResolveHome home("home \xff");
    const auto status = resolve_status(home.install_root());
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(fs::is_directory(home.bridge()));
    EXPECT_EQ(status->folder, home.temp().path().string() + "/home \xEF\xBF\xBD/.local/share/Orvane/resolve-bridge-v1");
}

TEST(InstalledVersion, ComesFromTheInstallersWelcomeTextAndIsEmptyWhenItNamesNone) {
    struct Case {
        const char* welcome;  // nullptr: no Welcome.txt
        const char* version;
    };
    // A version is digits and points directly after the product name, with or without "Studio".
    // The full stop after "19.1." is left off, and a first mention without a number is passed over
    // in favour of a later one, as with 17.4.6.
    const Case cases[] = {
        {"You are about to install DaVinci Resolve 18.6.4.\nPlease read ...", "18.6.4"},
        {"You are about to install DaVinci Resolve Studio 19.1.\n", "19.1"},
        {"DaVinci Resolve Studio is installed. DaVinci Resolve 17.4.6 notes", "17.4.6"},
        {"Welcome to DaVinci Resolve.\n", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.welcome ? c.welcome : "(none)");
        TempFolder root;
        if (c.welcome) write_file(root / "docs" / "Welcome.txt", c.welcome);
        // An empty text means that the install folder exists but names no version. That differs
        // from no value, which means there is no installation.
        EXPECT_EQ(installed_version(root.path()), std::optional<std::string>(c.version));
    }
}

// A missing path and a plain file both give no value, because what counts is a folder. A link to a
// folder is followed, so an installation reached through one still reports 18.5.
TEST(InstalledVersion, NothingWithoutTheInstallFolderAndALinkToOneCounts) {
    TempFolder temp;
    EXPECT_EQ(installed_version(temp / "resolve"), std::nullopt);
    write_file(temp / "file", "x");
    EXPECT_EQ(installed_version(temp / "file"), std::nullopt);
    write_file(temp / "real" / "docs" / "Welcome.txt", "DaVinci Resolve 18.5");
    fs::create_directory_symlink(temp / "real", temp / "linked");
    EXPECT_EQ(installed_version(temp / "linked"), std::optional<std::string>("18.5"));
}

TEST(ResolveFolders, ANoHomeFolderFailsEveryLookupWithOneSentence) {
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        // Built inside the loop and before HOME is changed: the constructor sets HOME itself and
        // would undo the change, and the destructor puts the earlier value back before the next
        // case.
        ResolveHome home;
        if (value) setenv("HOME", value, 1);
        else unsetenv("HOME");
        EXPECT_EQ(resolve_status(home.install_root()).error(), "Your home folder is unavailable.");
        // The arguments of these calls are valid on purpose. A bad identifier or title is refused
        // before the home folder is looked up, and the error would then be a different one.
        EXPECT_EQ(resolve_consume_source("job-0001").error(), "Your home folder is unavailable.");
        EXPECT_EQ(resolve_diagnostics().error(), "Your home folder is unavailable.");
        EXPECT_EQ(resolve_stage_story({"job-0001", "p", "T", "<xmeml/>"}).error(), "Your home folder is unavailable.");
        // A failed lookup must not leave the beginnings of a bridge folder behind.
        EXPECT_FALSE(fs::exists(home.home() / ".local"));
    }
}

TEST(ResolveFolders, ABridgeFolderThatCannotBeCreatedGivesTheSystemText) {
    ResolveHome home;
    // A plain file stands where the parent of the bridge folder has to be, so creating the folder
    // below it fails with ENOTDIR, which is error 20 on Linux.
    write_file(home.home() / ".local" / "share" / "Orvane", "a file in the way");
    const auto status = resolve_status(home.install_root());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Not a directory (os error 20)");
}

TEST(ResolveConsumeSource, RefusesIdentifiersOutsideTheJobRule) {
    ResolveHome home;
    // "1234567" is one character short of the minimum of eight. The others have a character
    // outside ASCII letters, digits and the hyphen; a slash or point would let the identifier
    // change which file name is built from it.
    for (const char* job : {"", "1234567", "1234_5678", "1234.5678", "../../../x", "job/0001", "jöb-00001", "job 00001"}) {
        SCOPED_TRACE(job);
        EXPECT_EQ(resolve_consume_source(job).error(), "Invalid Resolve job.");
    }
    // The identifier is checked before the folder is looked up, so a refused call creates nothing.
    EXPECT_FALSE(fs::exists(home.bridge()));
}

TEST(ResolveConsumeSource, DeletesTheRequestOrALinkToOneAndToleratesNone) {
    ResolveHome home;
    write_file(home.bridge() / "1700000000-123456.source.json", "{}");
    write_file(home.bridge() / "1700000000-123456.event.json", "{}");
    ASSERT_TRUE(resolve_consume_source("1700000000-123456"));
    EXPECT_FALSE(fs::exists(home.bridge() / "1700000000-123456.source.json"));
    EXPECT_TRUE(fs::exists(home.bridge() / "1700000000-123456.event.json"));

    // A second removal succeeds, so a page that repeats the call after losing an answer gets no
    // error.
    EXPECT_TRUE(resolve_consume_source("1700000000-123456"));  // already gone

    write_file(home.temp() / "target.json", "{}");
    // Removing the request takes away the link itself; the file it points to lies outside the
    // bridge folder and has to survive.
    fs::create_symlink(home.temp() / "target.json", home.bridge() / "linked-01.source.json");
    ASSERT_TRUE(resolve_consume_source("linked-01"));
    EXPECT_FALSE(fs::is_symlink(home.bridge() / "linked-01.source.json"));
    EXPECT_TRUE(fs::exists(home.temp() / "target.json"));

    // A folder with something in it at the request's name is left alone, and the call still
    // reports success.
    fs::create_directories(home.bridge() / "folder-01.source.json" / "inside");
    EXPECT_TRUE(resolve_consume_source("folder-01"));
    EXPECT_TRUE(fs::exists(home.bridge() / "folder-01.source.json" / "inside"));
}

TEST(ResolveDiagnostics, ReportsTheHelperVersionAndWhetherScript03IsInstalled) {
    struct Case {
        const char* name;
        bool config;
        bool checker;
        const char* last_line;
    };
    // Diagnostics look at script 03 alone. The last row expects true without config.ov, where
    // resolve_status would report the helper as not installed.
    const Case cases[] = {
        {"nothing installed", false, false, "helperInstalled: false\n"},
        {"helper without script 03", true, false, "helperInstalled: false\n"},
        {"helper without config.ov", false, true, "helperInstalled: true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolveHome home;
        // put_helper_files writes scripts 01 and 02 whatever its flags say, so the row with
        // nothing installed must not call it.
        if (c.config || c.checker) put_helper_files(home, c.config, c.checker);
        const auto path = write_diagnostics(1700000000);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, (home.bridge() / "resolve-diagnostics-1700000000.txt").string());
        // The version line is the same with no helper in place, so it gives the version this
        // application carries and not one read from the installed scripts.
        EXPECT_EQ(read_file(*path), std::string("Resolve bridge diagnostics\nhelperVersion: 2\n") + c.last_line);
    }
}

TEST(ResolveDiagnostics, TwoReportsInOneSecondShareTheFileWhichHoldsTheSecond) {
    ResolveHome home;
    // The first report is written before the helper files exist and so says false. Comparing the
    // whole file with the second report shows that it was replaced, not added to.
    const auto first = write_diagnostics(100);
    put_helper_files(home, true);
    const auto second = write_diagnostics(100);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(read_file(*second), "Resolve bridge diagnostics\nhelperVersion: 2\nhelperInstalled: true\n");
    // This call takes the time from the clock, so just the start of the file name can be checked.
    const auto now = resolve_diagnostics();
    ASSERT_TRUE(now) << now.error();
    EXPECT_TRUE(fs::path(*now).filename().string().starts_with("resolve-diagnostics-1"));
}

TEST(ResolveTrySample, AlwaysAsksForAClipFromResolve) {
    EXPECT_EQ(resolve_try_sample().error(), "Select one original clip in Resolve, then use 01 Send clip to Orvane.");
}

}  // namespace
}  // namespace resolve
