/*
 * Runs premiere::status on real files in a temporary folder and checks the JSON it returns and the
 * desktop.json it writes. A FolderPanel plays the panel's side by leaving heartbeats, clip
 * requests and receipts, while accept and send do the page's part. Time comes from the fixture's
 * clock, so heartbeat ages are exact and no test has to wait. Each call reads the folder afresh,
 * so the tests change files between calls and expect the next result to follow. The later tests
 * press the bounds on entries listed, entries walked and bytes read.
 */
#include "bridges/premiere/premiere_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "base/files/folder_walk.hpp"
#include "base/json_exact.hpp"
#include "bridges/premiere/exchange_files.hpp"
#include "bridges/premiere/hand_off.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/peak_memory.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere {
namespace {

using premiere_panel::FolderPanel;

// Keeps the listed order. An item without a jobId becomes "(none)" instead of being dropped, so an
// unexpected entry still makes a comparison fail.
std::vector<std::string> job_ids(const Json& listed) {
    std::vector<std::string> ids;
    for (const Json& item : listed) ids.push_back(item.value("jobId", std::string("(none)")));
    return ids;
}

TEST(PremiereStatus, ThePanelOverFilesFromConnectToAReceipt) {
    PremiereFixture fixture;
    auto local = fixture.local_bridge();
    FolderPanel panel(fixture.default_bridge());

    // No panel.json exists yet, so reading it fails and the state is "Connect". The heartbeat is
    // written before the panel is judged, which is why desktop.json is complete even on this first
    // call.
    auto status = premiere::status(fixture.app, *local, fixture.clock);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["state"], "Connect");
    EXPECT_EQ((*status)["panelSeen"], false);
    EXPECT_EQ((*status)["folder"], fixture.default_bridge().string());
    EXPECT_EQ((*status)["transport"], "manual-folder");
    EXPECT_EQ(panel.desktop(), (Json{{"appVersion", "0.1.10"},
                                     {"credential", nullptr},
                                     {"nativeBridgeRevision", 3},
                                     {"protocol", 1},
                                     {"updatedAt", fixture.time}}));

    // Two seconds behind the clock is within the ten that count as fresh. With no pairing record
    // the credential check is skipped, so protocol and age alone give "Connected".
    panel.beat(fixture.time - 2);
    const Json request = premiere_panel::source_request("Ab-12345", "/media/Garden.mov");
    ASSERT_TRUE(panel.request_clip(request));
    status = premiere::status(fixture.app, *local, fixture.clock);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["state"], "Connected");
    EXPECT_EQ((*status)["panelSeen"], true);
    ASSERT_EQ(job_ids((*status)["requests"]), std::vector<std::string>{"Ab-12345"});
    // Compared as text so that the order of the members counts as well as their values.
    EXPECT_EQ(base::dump_compact((*status)["requests"][0]), base::dump_compact(base::sorted_members(request)))
        << "the request is handed on with its members sorted";

    // This puts Ab-12345.accepted.json beside the request. The request file itself is not what
    // changes: kind_of sees the answer next to it and leaves the request out of the next listing.
    ASSERT_TRUE(accept(fixture.app, "Ab-12345", "accepted", fixture.clock));
    EXPECT_EQ(panel.answer("Ab-12345"), (Json{{"jobId", "Ab-12345"}, {"protocol", 1}, {"state", "accepted"},
                                              {"updatedAt", fixture.time}}));
    status = premiere::status(fixture.app, *local, fixture.clock);
    EXPECT_TRUE((*status)["requests"].empty()) << "an answered request is no longer listed";

    const std::string story_id = "story-" + std::string(64, 'a');
    const Json story = story_message(story_id, "2025-03-01T10:00:00.000Z", request["source"]);
    auto sent = send(fixture.app, story);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, story_id);
    // The same story under the same id may be sent again, for instance after a lost reply. Only
    // createdAt differs here, and the stored story keeps its first value; a changed range under
    // that id is refused below.
    Json resent = story;
    resent["createdAt"] = "2025-03-01T10:05:00.000Z";
    EXPECT_TRUE(send(fixture.app, resent)) << "a resend that differs only in createdAt succeeds";
    EXPECT_EQ((*panel.story(story_id))["createdAt"], "2025-03-01T10:00:00.000Z") << "the first file stays";
    Json changed = story;
    changed["ranges"][0]["endFrame"] = 176;
    auto refused = send(fixture.app, changed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "This transfer ID already belongs to a different story.");

    // The receipt is returned as the panel wrote it. Unlike a request, its jobId is not compared
    // with the file name.
    panel.write_receipt(story_id, "complete");
    status = premiere::status(fixture.app, *local, fixture.clock);
    EXPECT_EQ((*status)["receipts"], Json::array({{{"jobId", story_id}, {"state", "complete"}}}));
    EXPECT_EQ((*status)["local"], (Json{{"available", true}, {"error", nullptr}, {"paired", false},
                                        {"pendingCode", nullptr}, {"validation", "awaiting Premiere HTTP proof"}}));
}

TEST(PremiereStatus, TheStateFollowsThePanelsHeartbeat) {
    struct Case {
        const char* name;
        // Takes the fixture's time so that a case can place its heartbeat at an exact distance
        // from the clock the call will use.
        std::function<std::string(std::uint64_t now)> heartbeat;  // empty: no panel.json
        bool paired;
        const char* state;
    };
    const std::string credential(64, 'c');
    // Wraps fixed members in braces and ignores the time. Passing the bare word protocol gives
    // {protocol}, which does not parse, so the panel counts as not seen.
    const auto beat = [](const std::string& members) { return [members](std::uint64_t) { return "{" + members + "}"; }; };
    // Gives a protocol 1 heartbeat of the wanted age. Any extra text must begin with its own
    // comma, because it is placed straight after the number.
    const auto aged = [](std::uint64_t seconds, const std::string& extra = "") {
        return [seconds, extra](std::uint64_t now) {
            return R"({"protocol":1,"updatedAt":)" + std::to_string(now - seconds) + extra + "}";
        };
    };
    // The rows follow the order of the checks: readable file, protocol, credential when paired,
    // then age. The protocol rows with updatedAt 1 are also long stale, yet must say "Update
    // required". Age 10 passes because the test is "greater than 10", and 11 fails. A time 60
    // seconds ahead counts as age 0, where an unsigned subtraction would wrap to a huge age. A
    // missing, fractional or negative updatedAt leaves the age at the whole clock value, which is
    // stale.
    const Case cases[] = {
        {"no heartbeat", nullptr, false, "Connect"},
        {"not JSON", beat("protocol"), false, "Connect"},
        {"protocol 2", beat(R"("protocol":2,"updatedAt":1)"), false, "Update required"},
        {"protocol 1.0", beat(R"("protocol":1.0,"updatedAt":1)"), false, "Update required"},
        {"protocol as a text", beat(R"("protocol":"1")"), false, "Update required"},
        {"10 seconds old", aged(10), false, "Connected"},
        {"11 seconds old", aged(11), false, "Reconnect"},
        {"in the future", [](std::uint64_t now) { return R"({"protocol":1,"updatedAt":)" + std::to_string(now + 60) + "}"; },
         false, "Connected"},
        {"without updatedAt", beat(R"("protocol":1)"), false, "Reconnect"},
        {"fractional updatedAt", [](std::uint64_t now) { return R"({"protocol":1,"updatedAt":)" + std::to_string(now) + ".5}"; },
         false, "Reconnect"},
        {"negative updatedAt", beat(R"("protocol":1,"updatedAt":-1)"), false, "Reconnect"},
        {"paired, current, without credential", aged(0), true, "Reconnect"},
        {"paired, current, another credential", aged(0, R"(,"credential":"other")"), true, "Reconnect"},
        {"paired, current, the credential", aged(0, R"(,"credential":")" + credential + "\""), true, "Connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        if (c.paired) {
            // The paired folder is gone: the default folder is used, but the credential still counts.
            write_file(fixture.record_path(), base::dump_compact(to_json(AutoPair{(fixture.temp / "gone").string(),
                                                                                  credential, "0.1.10"})));
        }
        // An empty std::function tests false, so the "no heartbeat" case leaves panel.json absent.
        if (c.heartbeat) write_file(fixture.default_bridge() / "panel.json", c.heartbeat(fixture.time));
        auto local = fixture.local_bridge();
        auto status = premiere::status(fixture.app, *local, fixture.clock);
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ((*status)["state"], c.state);
        EXPECT_EQ((*status)["transport"], c.paired ? "automatic-folder" : "manual-folder");
        // The application's own heartbeat must carry the credential of the record even though the
        // folder named in that record is gone.
        EXPECT_EQ((*FolderPanel(fixture.default_bridge()).desktop())["credential"],
                  c.paired ? Json(credential) : Json(nullptr));
    }
}

TEST(PremiereStatus, ListsOnlyRequestsThatMatchTheirNameAndEveryReadableReceipt) {
    PremiereFixture fixture;
    const fs::path folder = fixture.default_bridge();
    FolderPanel panel(folder);
    fs::create_directories(folder);
    panel.request_clip(premiere_panel::source_request("Ab-12345", "/media/a.mov"));
    // The name passes the id rule, but the jobId inside is another one, so the request is dropped
    // after it is read.
    panel.write_raw("Ab-12346.source.json", premiere_panel::source_request("Ab-99999", "/media/b.mov").dump());
    // In this file and the next the jobId agrees with the name, so it is the id rule that must
    // leave them out: one id has seven characters, the other an underscore.
    panel.write_raw("Ab-1234.source.json", premiere_panel::source_request("Ab-1234", "/media/c.mov").dump());
    panel.write_raw("Ab_12345.source.json", premiere_panel::source_request("Ab_12345", "/media/d.mov").dump());
    panel.request_clip(premiere_panel::source_request("Cd-12345", "/media/e.mov"));
    // The answer's existence is what counts, not its state: a cancelled request is as answered as
    // an accepted one.
    panel.write_raw("Cd-12345.accepted.json", R"({"state":"cancelled"})");
    // Receipt names need just the suffix, so even an empty stem is listed.
    panel.write_raw(".receipt.json", R"({"jobId":"bare"})");
    panel.write_raw("x.receipt.json", R"({"jobId":"short-name"})");
    // A receipt that cannot be parsed is skipped and does not fail the call.
    panel.write_raw("broken.receipt.json", "{");
    write_file(fixture.temp / "elsewhere.json", R"({"jobId":"linked"})");
    // The target is valid JSON, so "linked" would appear in the receipts if the link were
    // followed.
    fs::create_symlink(fixture.temp / "elsewhere.json", folder / "linked-0001.receipt.json");
    // These three names end in neither suffix looked for. Their content is readable and carries an
    // id, so listing any of them would show in the result.
    panel.write_raw("Ef-12345.story.json", R"({"jobId":"Ef-12345"})");
    panel.write_raw("Ef-12345.accepted.json", R"({"jobId":"Ef-12345"})");
    panel.write_raw("desktop.12.3.tmp", R"({"jobId":"Ef-12345"})");

    auto local = fixture.local_bridge();
    auto status = premiere::status(fixture.app, *local, fixture.clock);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(job_ids((*status)["requests"]), std::vector<std::string>{"Ab-12345"});
    std::vector<std::string> receipts = job_ids((*status)["receipts"]);
    // The listing keeps the folder's own order, which depends on the file system, so the ids are
    // sorted before they are compared.
    std::sort(receipts.begin(), receipts.end());
    EXPECT_EQ(receipts, (std::vector<std::string>{"bare", "short-name"}));
}

// The time a file was last written, `seconds` after an old fixed moment.
void written_at(const fs::path& file, long seconds) {
    // The first entry is the access time and the second the modification time. Setting both gives
    // files a known order of age however fast the test creates them.
    const timespec times[2] = {{1'600'000'000 + seconds, 0}, {1'600'000'000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A long-used folder: the stories and answers the application never removes, with the
// panel's answered requests and receipts beside them. Each new request is listed on every
// poll until it is answered, whatever place the file system gives it among the others, and
// nothing is said to be passed over.
TEST(PremiereStatus, ANewClipRequestIsListedOnEveryCallBesideTheHandOffsOfALongUse) {
    PremiereFixture fixture;
    const fs::path folder = fixture.default_bridge();
    FolderPanel panel(folder);
    fs::create_directories(folder);
    const Json source = premiere_panel::source_request("Ab-12345", "/media/Garden.mov")["source"];
    // 600 jobs: 1,200 of the application's own files, each job's story and answer.
    for (int i = 0; i < 600; ++i) {
        const std::string job = "Old-" + std::to_string(100000 + i);
        const std::string story = "story-" + std::to_string(100000 + i);
        panel.write_raw(story + ".story.json", base::dump_compact(story_message(story, "2025-01-01T00:00:00Z", source)));
        panel.write_raw(job + ".accepted.json", R"({"jobId":")" + job + R"(","protocol":1,"state":"accepted","updatedAt":1})");
        // Each old request already has its answer, so it takes no place among the newest 1,000. If
        // answered requests counted, 600 of them and 600 receipts would make 1,200 and go over the
        // bound.
        panel.request_clip(premiere_panel::source_request(job, "/media/Old.mov"));
        panel.write_receipt(story, "complete");
    }
    auto local = fixture.local_bridge();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string job = "New-" + std::to_string(100000 + round);
        ASSERT_TRUE(panel.request_clip(premiere_panel::source_request(job, "/media/New.mov")));
        for (int call = 0; call < 3; ++call) {
            auto status = premiere::status(fixture.app, *local, fixture.clock);
            ASSERT_TRUE(status) << status.error();
            EXPECT_EQ(job_ids((*status)["requests"]), std::vector<std::string>{job});
            // Each finished round adds one receipt, so round 19 expects 619. With its one open
            // request that is 620 entries, well inside the bound.
            EXPECT_EQ((*status)["receipts"].size(), 600u + round);
            EXPECT_EQ((*status)["listingProblem"], nullptr);
        }
        // The page takes it up: it answers the request and later sends the story.
        ASSERT_TRUE(accept(fixture.app, job, "accepted", fixture.clock));
        const std::string story = "story-" + std::to_string(200000 + round);
        ASSERT_TRUE(send(fixture.app, story_message(story, "2025-03-01T10:00:00.000Z", source)));
        // Written after the round's calls, so it is counted from the next round on.
        panel.write_receipt(story, "complete");
    }
}

// Of the names looked for, the newest thousand are read; the requests among the older ones
// are counted and the user is told.
TEST(PremiereStatus, ReadsTheThousandNewestRequestsAndReceiptsAndTellsOfTheRequestsPassedOver) {
    PremiereFixture fixture;
    const fs::path folder = fixture.default_bridge();
    FolderPanel panel(folder);
    fs::create_directories(folder);
    for (int i = 0; i < 5; ++i) {
        const std::string job = "Old-" + std::to_string(100000 + i);
        panel.request_clip(premiere_panel::source_request(job, "/media/Old.mov"));
        written_at(folder / (job + ".source.json"), i);
    }
    // All the receipts are newer than the five old requests and older than the new one. The 1,000
    // places therefore go to New-100000 and the 999 newest receipts.
    for (int i = 0; i < 1100; ++i) {
        const std::string story = "story-" + std::to_string(100000 + i);
        panel.write_receipt(story, "complete");
        written_at(folder / (story + ".receipt.json"), 10 + i);
    }
    panel.request_clip(premiere_panel::source_request("New-100000", "/media/New.mov"));
    written_at(folder / "New-100000.source.json", 5000);

    auto local = fixture.local_bridge();
    auto status = premiere::status(fixture.app, *local, fixture.clock);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(job_ids((*status)["requests"]), std::vector<std::string>{"New-100000"});
    std::vector<std::string> receipts = job_ids((*status)["receipts"]);
    ASSERT_EQ(receipts.size(), kMaxListedEntries - 1);
    std::sort(receipts.begin(), receipts.end());
    // The oldest receipt kept is number 1100 - 999 = 101, so story-100101. The 101 receipts before
    // it are dropped without mention: the notice below counts the five requests alone.
    EXPECT_EQ(receipts.front(), "story-" + std::to_string(100000 + 1100 - (kMaxListedEntries - 1))) << "the oldest receipts are left";
    EXPECT_EQ((*status)["listingProblem"],
              "5 clip requests were passed over: the Premiere bridge folder holds too many files. Remove old files from "
              "it, then send the clip again.");
}

// Whatever a folder holds, one call walks at most so many entries, and says so when there
// were more: a request among those left unseen would otherwise go missing without a word.
TEST(PremiereStatus, AFolderPastTheWalkCapIsReported) {
    const std::string cut_short =
        "The Premiere bridge folder holds more than 20,000 files and only that many were looked at, so a clip request "
        "may be missing. Remove old files from it.";
    struct Case {
        const char* name;
        std::size_t entries;  // desktop.json included
        Json problem;
    };
    const Case cases[] = {
        {"at the cap", base::kMaxWalkedEntries, nullptr},
        {"one past it", base::kMaxWalkedEntries + 1, cut_short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        const fs::path folder = fixture.default_bridge();
        FolderPanel panel(folder);
        fs::create_directories(folder);
        panel.request_clip(premiere_panel::source_request("New-100000", "/media/New.mov"));
        // Starts at 2 because the request and the desktop.json that the call writes are already
        // two of the entries. Story files are never listed, so they fill the walk without touching
        // the other bounds.
        for (std::size_t i = 2; i < c.entries; ++i) write_file(folder / ("story-" + std::to_string(100000 + i) + ".story.json"), "{}");
        auto local = fixture.local_bridge();
        auto status = premiere::status(fixture.app, *local, fixture.clock);
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ((*status)["listingProblem"], c.problem);
        // Past the cap the request itself may be the entry left unseen, depending on the file
        // system's order, so the list is checked only when the whole folder was walked.
        if (c.problem.is_null()) EXPECT_EQ(job_ids((*status)["requests"]), std::vector<std::string>{"New-100000"});
    }
}

// A paired panel, or any program of the user, can leave many large clip requests: one call
// reads no more than its allowance of bytes, and the requests that fit are listed.
TEST(PremiereStatus, AFloodOfLargeClipRequestsCostsOneCallBoundedBytesAndMemory) {
    PremiereFixture fixture;
    FolderPanel panel(fixture.default_bridge());
    fs::create_directories(fixture.default_bridge());
    // Leading spaces are valid JSON, so each file would be listed if read. Leaving 1,000 bytes for
    // the object keeps the file under the cap of one connection file, so it is passed over for
    // lack of room and not refused for its size.
    const std::string padding(kMaxConnectionFileBytes - 1000, ' ');
    for (int i = 0; i < 100; ++i) {
        const std::string job = "flood-" + std::to_string(100000 + i);
        panel.write_raw(job + ".source.json", padding + R"({"jobId":")" + job + R"(","protocol":1})");
    }
    panel.write_receipt("story-100000", "complete");
    auto local = fixture.local_bridge();
    // The peak is reset and the starting size taken just before the call, so their difference
    // covers the call and not the setup above.
    testing_support::reset_peak_memory();
    const std::size_t before = testing_support::resident_memory_bytes();
    auto status = premiere::status(fixture.app, *local, fixture.clock);
    const std::size_t peak = testing_support::peak_memory_bytes();
    ASSERT_TRUE(status) << status.error();
    // Two files of nearly 2 MB fit into 4,000,000 bytes, which leaves 98 of the 100 passed over.
    // The small receipt fits whether it is read before them or into the room they leave.
    EXPECT_EQ((*status)["requests"].size(), kMaxListedBytes / kMaxConnectionFileBytes);
    EXPECT_EQ((*status)["listingProblem"],
              "98 clip requests were passed over: the Premiere bridge folder holds too many files. Remove old files from "
              "it, then send the clip again.");
    EXPECT_EQ(job_ids((*status)["receipts"]), std::vector<std::string>{"story-100000"});
    // The 100 files are 200 MB; one call holds a few times its allowance at the most.
    constexpr std::size_t kBound = 64u * 1024 * 1024;
    // Taking the smaller value keeps the unsigned subtraction from wrapping if the peak reads
    // below the starting size.
    EXPECT_LT(peak - std::min(peak, before), kBound + testing_support::kSanitizerAllowance);
}

TEST(PremiereStatus, FailsWithTheSystemsTextWhenTheHeartbeatCannotBeWritten) {
    PremiereFixture fixture;
    // A directory with something in it stands where the heartbeat file must go. The failed write
    // ends the call before the panel is read or the folder listed, so the caller gets the error
    // and no partial status.
    fs::create_directories(fixture.default_bridge() / "desktop.json" / "occupied");
    auto local = fixture.local_bridge();
    auto status = premiere::status(fixture.app, *local, fixture.clock);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace premiere
