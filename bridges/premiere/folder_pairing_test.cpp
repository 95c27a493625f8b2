/*
 * Plays both sides of folder pairing on real temporary folders: the panel helpers make an exchange
 * folder holding a request, then the application's check or decision runs on it. The check takes a
 * folder and a request id and gives back the code in upper case or an error text. The decision
 * takes that code as well, and its outcome is read from two places that must agree, the stored
 * pairing record and the acknowledgement in the exchange folder. Calls follow the real order:
 * request written, code read, decision made, heartbeat with the new credential, disconnect.
 */
#include "bridges/premiere/folder_pairing.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/test_users.hpp"
#include "bridges/premiere/premiere_status.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere {
namespace {

using premiere_panel::FolderPairing;

// Nine characters, inside the 8 to 80 that the request check accepts. Rows that test another id
// pass it to the check, and the accepted ones write it into the request file too.
const std::string kRequestId = "pair-0001";

// Builds a valid request and then lays `changes` over it key by key, so a row names only the
// member it spoils. The code is in lower case on purpose: an answer of "AB12CD34" shows that the
// check converted it.
Json pairing_request(const Json& changes) {
    Json request{{"protocol", 1}, {"kind", "pairing"}, {"requestId", kRequestId}, {"code", "ab12cd34"}};
    for (const auto& [key, value] : changes.items()) request[key] = value;
    return request;
}

// The same folder written with trailing slashes up to `bytes` bytes.
std::string padded(const std::string& folder, std::size_t bytes) { return folder + std::string(bytes - folder.size(), '/'); }

// Each row arranges one folder, valid or with a single thing wrong, and expects the code or one
// exact error text. The texts matter because they show which check refused.
TEST(PremiereFolderPairing, TheRequestCheckRefusesWhatIsNotThisPanelsExchangeFolder) {
    struct Case {
        const char* name;
        // Prepares the panel's side under `parent` and returns the folder argument.
        std::function<std::string(const fs::path& parent)> arrange;
        // The id given to the check, independent of the one written in the file. That lets a row
        // make the two disagree.
        std::string request_id;
        const char* error;  // null: the code "AB12CD34" comes back
    };
    // Returns a function to be run later with the row's own parent folder. `changes` is captured
    // by value because the returned function outlives this call.
    const auto exchange = [](const Json& changes = Json::object()) {
        return [changes](const fs::path& parent) {
            FolderPairing pairing = premiere_panel::start_folder_pairing(parent, kRequestId, "ab12cd34");
            premiere_panel::write_pairing_request(pairing, pairing_request(changes));
            return pairing.folder.string();
        };
    };
    // The rows keep only `c_str()` pointers into this text, so it has to stay alive and unchanged
    // until the loop ends.
    const std::string request_mismatch = "The automatic connection request does not match the panel.";
    // Limits are tested on both sides: ids of 8 and 80 characters pass while 7 and 81 fail, and
    // 4096 bytes of folder text pass while 4097 fail. The rows with a malformed id leave
    // "pair-0001" in the file yet expect the "Invalid" text, not the mismatch one, so the form of
    // the id is checked before it is compared with the file.
    const Case cases[] = {
        {"a request of the panel", exchange(), kRequestId, nullptr},
        {"a request id of 8 characters", exchange({{"requestId", "pair-001"}}), "pair-001", nullptr},
        {"a request id of 80 characters", exchange({{"requestId", std::string(80, 'r')}}), std::string(80, 'r'), nullptr},
        {"a request id of 7 characters", exchange(), "pair-01", "Invalid automatic connection request."},
        {"a request id of 81 characters", exchange(), std::string(81, 'r'), "Invalid automatic connection request."},
        {"an underscore in the request id", exchange(), "pair_0001", "Invalid automatic connection request."},
        {"a folder text of 4096 bytes (padded with slashes)",
         [&](const fs::path& parent) { return padded(exchange()(parent), 4096); }, kRequestId, nullptr},
        {"a folder text of 4097 bytes", [&](const fs::path& parent) { return padded(exchange()(parent), 4097); },
         kRequestId, "Invalid automatic connection request."},
        {"a trailing slash and dot components",
         [&](const fs::path& parent) {
             // Called for its effect on disk; the plain path it returns is dropped in favour of a
             // roundabout spelling of the same folder.
             exchange()(parent);
             // "other" must exist, since the system resolves "other/.." only through a real
             // folder.
             fs::create_directories(parent / "other");
             return (parent / "other" / ".." / "." / "OrvaneExchange").string() + "/";
         },
         kRequestId, nullptr},
        {"a link of another name to the exchange folder",
         [&](const fs::path& parent) {
             // The name rule applies to the folder a link leads to: "shortcut" passes because its
             // target is named OrvaneExchange. The row with a link named OrvaneExchange to "Other"
             // is the reverse and is refused.
             exchange()(parent);
             fs::create_directory_symlink(parent / "OrvaneExchange", parent / "shortcut");
             return (parent / "shortcut").string();
         },
         kRequestId, nullptr},
        {"a missing folder", [](const fs::path& parent) { return (parent / "OrvaneExchange").string(); }, kRequestId,
         "The panel exchange folder is unavailable."},
        {"a folder of another name",
         [](const fs::path& parent) {
             // The folder holds no request file, yet the expected error is about the folder, so
             // the name is checked before the request is read.
             fs::create_directories(parent / "Exchange");
             return (parent / "Exchange").string();
         },
         kRequestId, "This is not an Orvane panel exchange folder."},
        {"a link named OrvaneExchange to a folder of another name",
         [](const fs::path& parent) {
             fs::create_directories(parent / "Other");
             fs::create_directory_symlink(parent / "Other", parent / "OrvaneExchange");
             return (parent / "OrvaneExchange").string();
         },
         kRequestId, "This is not an Orvane panel exchange folder."},
        {"a plain file named OrvaneExchange",
         [](const fs::path& parent) {
             // The name is right here, so only the file type can cause the refusal.
             write_file(parent / "OrvaneExchange", "{}");
             return (parent / "OrvaneExchange").string();
         },
         kRequestId, "This is not an Orvane panel exchange folder."},
        {"a folder that others may write",
         [&](const fs::path& parent) {
             // A complete request is written first, which leaves the folder's mode as the only
             // fault. chmod sets 0777 exactly, whereas a mode given at creation would be cut by
             // the umask.
             const std::string folder = exchange()(parent);
             ::chmod(folder.c_str(), 0777);
             return folder;
         },
         kRequestId, "This is not an Orvane panel exchange folder."},
        {"no request file",
         [&](const fs::path& parent) {
             const std::string folder = exchange()(parent);
             fs::remove(fs::path(folder) / "pairing-request.json");
             return folder;
         },
         kRequestId, "No such file or directory (os error 2)"},
        {"a request file that is a link",
         [&](const fs::path& parent) {
             const std::string folder = exchange()(parent);
             // The valid request is moved out and linked back, so its content still reads
             // correctly through the link and the refusal can come only from the link itself.
             fs::rename(fs::path(folder) / "pairing-request.json", parent / "request.json");
             fs::create_symlink(parent / "request.json", fs::path(folder) / "pairing-request.json");
             return folder;
         },
         kRequestId, "Connection files cannot be symbolic links."},
        {"protocol 1.0", exchange({{"protocol", 1.0}}), kRequestId, request_mismatch.c_str()},
        {"protocol as a text", exchange({{"protocol", "1"}}), kRequestId, request_mismatch.c_str()},
        {"protocol 2", exchange({{"protocol", 2}}), kRequestId, request_mismatch.c_str()},
        {"another kind", exchange({{"kind", "source"}}), kRequestId, request_mismatch.c_str()},
        {"kind pairing-proof", exchange({{"kind", "pairing-proof"}}), kRequestId, nullptr},
        {"another request id in the file", exchange({{"requestId", "pair-0002"}}), kRequestId, request_mismatch.c_str()},
        {"a code with a letter beyond F", exchange({{"code", "ab12cd3g"}}), kRequestId, "Invalid automatic connection code."},
        {"a code of 9 digits", exchange({{"code", "ab12cd345"}}), kRequestId, "Invalid automatic connection code."},
        {"a code that is a number", exchange({{"code", 12345678}}), kRequestId, "Invalid automatic connection code."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parent for each row, because the rows reuse the same folder name.
        testing_support::TempFolder temp;
        const std::string folder = c.arrange(temp.path());
        auto answer = folder_pairing_request(folder, c.request_id);
        if (c.error == nullptr) {
            // A failed ASSERT leaves the whole test, so the rows after it do not run.
            ASSERT_TRUE(answer) << answer.error();
            // Compares the whole object, so an additional member in the answer would fail as well.
            EXPECT_EQ(*answer, (Json{{"code", "AB12CD34"}}));
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_FALSE(fs::exists(temp / "OrvaneExchange" / "pairing-ack.json")) << "the request check writes nothing";
    }
}

// Giving a folder to another user needs the privilege to change owners, and both that and the
// second account are asserted: without them this test fails instead of being skipped.
TEST(PremiereFolderPairing, AnotherUsersFolderIsNotPaired) {
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    ASSERT_TRUE(peer) << peer.error();
    testing_support::TempFolder temp;
    FolderPairing pairing = premiere_panel::start_folder_pairing(temp.path(), kRequestId, "ab12cd34");
    // Only the folder changes hands; the request inside keeps its owner, so the refusal rests on
    // who owns the folder.
    ASSERT_EQ(::chown(pairing.folder.c_str(), peer->uid, peer->gid), 0);
    auto answer = folder_pairing_request(pairing.folder.string(), kRequestId);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "This is not an Orvane panel exchange folder.");
}

TEST(PremiereFolderPairing, ApprovalMakesTheExchangeFolderTheBridgeFolder) {
    PremiereFixture fixture;
    auto local = fixture.local_bridge();
    FolderPairing pairing = premiere_panel::start_folder_pairing(fixture.temp / "panel", kRequestId, "ab12cd34");
    // The record must hold this resolved path, although the calls below pass the folder with a
    // trailing slash.
    const fs::path canonical = fs::canonical(pairing.folder);
    auto code = folder_pairing_request(pairing.folder.string() + "/", kRequestId);
    ASSERT_TRUE(code) << code.error();

    ASSERT_TRUE(folder_pairing_decide(fixture.app, pairing.folder.string() + "/", kRequestId, "AB12CD34", true,
                                      fixture.clock));
    const auto record = auto_pair(fixture.app);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->folder, canonical.string());
    EXPECT_EQ(record->panel_build, "0.1.10");
    // 32 bytes written as two digits each give 64 characters, and upper-case digits would be
    // refused.
    EXPECT_TRUE(is_identifier(record->credential, 64, 64) &&
                record->credential.find_first_not_of("0123456789abcdef") == std::string::npos);
    // Comparing the file's exact text also catches a stored member that reading the record back
    // would drop.
    EXPECT_EQ(read_file(fixture.record_path()), base::dump_compact(to_json(*record)));
    // The answer can be compared as a whole because its time comes from the fixture's clock and
    // its credential from the record just read.
    EXPECT_EQ(premiere_panel::read_acknowledgement(pairing),
              (Json{{"appVersion", "0.1.10"}, {"code", "AB12CD34"}, {"credential", record->credential},
                    {"kind", "pairing"}, {"protocol", 1}, {"requestId", kRequestId}, {"state", "approved"},
                    {"updatedAt", fixture.time}}));
    EXPECT_EQ(*root(fixture.app), canonical);

    // The panel now beats in its own folder with the credential it was given.
    premiere_panel::FolderPanel panel(canonical);
    panel.beat(fixture.time, record->credential);
    auto state = status(fixture.app, *local, fixture.clock);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ((*state)["state"], "Connected");
    EXPECT_EQ((*state)["transport"], "automatic-folder");
    EXPECT_EQ((*panel.desktop())["credential"], record->credential);

    // Approving again gives a new credential in both files.
    ASSERT_TRUE(folder_pairing_decide(fixture.app, pairing.folder.string(), kRequestId, "AB12CD34", true, fixture.clock));
    const auto second = auto_pair(fixture.app);
    ASSERT_TRUE(second);
    EXPECT_NE(second->credential, record->credential);
    // Record and acknowledgement have to change together, otherwise the panel would go on
    // repeating a credential that the record no longer holds.
    EXPECT_EQ((*premiere_panel::read_acknowledgement(pairing))["credential"], second->credential);

    ASSERT_TRUE(auto_disconnect(fixture.app));
    EXPECT_FALSE(auto_pair(fixture.app));
    // With the record gone, the bridge folder is the default one again, even though the exchange
    // folder still exists.
    EXPECT_EQ(*root(fixture.app), fixture.default_bridge());
    EXPECT_TRUE(auto_disconnect(fixture.app)) << "removing no record succeeds";
    EXPECT_TRUE(fs::exists(canonical / "pairing-ack.json")) << "the exchange folder is left as it is";
}

TEST(PremiereFolderPairing, ADenialOrAStaleCodeLeavesTheRecordAsItWas) {
    struct Case {
        const char* name;
        // Runs after the request is written and before the decision, playing what the panel may do
        // while the user is still looking at the code.
        std::function<void(const FolderPairing&)> panel_changes;
        std::string code;
        bool allow;
        const char* error;   // null: answered "denied"
    };
    // The code argument is compared as it stands: the file's "ab12cd34" becomes "AB12CD34", so
    // passing "ab12cd34" fails although it equals the file's own text. Replacing the file's code
    // by "99887766" makes an approval of the old code fail in the same way.
    const Case cases[] = {
        {"denied", [](const FolderPairing&) {}, "AB12CD34", false, nullptr},
        {"the panel wrote a new code meanwhile",
         [](const FolderPairing& pairing) {
             premiere_panel::write_pairing_request(pairing, pairing_request({{"code", "99887766"}}));
         },
         "AB12CD34", true, "The pairing code no longer matches the panel request."},
        {"the code in lower case", [](const FolderPairing&) {}, "ab12cd34", true,
         "The pairing code no longer matches the panel request."},
        {"the panel removed its request",
         [](const FolderPairing& pairing) { fs::remove(pairing.folder / "pairing-request.json"); }, "AB12CD34", true,
         "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        fs::create_directories(fixture.temp / "earlier");
        // An earlier pairing whose folder, credential and build "0.1.9" all differ from what an
        // approval here would store, so a rewritten record cannot go unnoticed.
        const std::string earlier = base::dump_compact(
            to_json(AutoPair{(fixture.temp / "earlier").string(), std::string(64, '1'), "0.1.9"}));
        write_file(fixture.record_path(), earlier);
        FolderPairing pairing = premiere_panel::start_folder_pairing(fixture.temp / "panel", kRequestId, "ab12cd34");
        c.panel_changes(pairing);

        auto decided = folder_pairing_decide(fixture.app, pairing.folder.string(), kRequestId, c.code, c.allow,
                                             fixture.clock);
        // Checked before the outcomes part, since a denial and a failed approval must both leave
        // the earlier pairing byte for byte.
        EXPECT_EQ(read_file(fixture.record_path()), earlier);
        if (c.error != nullptr) {
            ASSERT_FALSE(decided);
            EXPECT_EQ(decided.error(), c.error);
            // A decision that fails gives the panel no answer at all, unlike a denial, which is
            // written to the folder.
            EXPECT_FALSE(premiere_panel::read_acknowledgement(pairing));
            continue;
        }
        ASSERT_TRUE(decided) << decided.error();
        const auto ack = premiere_panel::read_acknowledgement(pairing);
        ASSERT_TRUE(ack);
        EXPECT_EQ((*ack)["state"], "denied");
        EXPECT_EQ((*ack)["credential"], "");
    }
}

}  // namespace
}  // namespace premiere
