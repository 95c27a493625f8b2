// The paired exchange folder lies in a folder that every user may write (as /tmp): once the
// user's folder is gone, another user can make one at the same path. Played by two real
// users, so the kernel's own rules (the sticky folder, the owners) are the ones that hold.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "bridges/premiere/folder_pairing.hpp"
#include "bridges/premiere/hand_off.hpp"
#include "bridges/premiere/local_install.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "bridges/premiere/premiere_status.hpp"
#include "tests/support/test_users.hpp"
#include "tools/premiere-panel/folder_panel.hpp"
#include "tools/premiere-panel/http_panel.hpp"

namespace premiere {
namespace {

using testing_support::Channel;
using testing_support::RoleAs;
using testing_support::run_as;
using testing_support::TestUser;

// The checks of one role, gathered into the text the role answers.
struct Findings {
    std::string text;
    void expect(bool holds, const std::string& what) {
        if (!holds) text += what + "\n";
    }
};

// The user of the application, another local user and the folders they share.
struct CrossUsers {
    TestUser owner;
    TestUser peer;
    testing_support::SharedTempFolder shared;
    fs::path owner_root;  // the user's own, for the fake application handle
};

base::Result<std::unique_ptr<CrossUsers>> cross_users() {
    auto owner = testing_support::test_user(testing_support::kOwnerUser);
    if (!owner) return base::error(owner.error());
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    if (!peer) return base::error(peer.error());
    auto users = std::make_unique<CrossUsers>();
    users->owner = *owner;
    users->peer = *peer;
    users->owner_root = users->shared.folder_for(users->owner, "owner");
    return users;
}

TEST(PremiereCrossUser, AFolderAnotherUserMakesInPlaceOfThePairedOneGetsNoCredentialAndListsNoJob) {
    auto users = cross_users();
    ASSERT_TRUE(users) << users.error();
    auto& [owner, peer, shared, owner_root] = **users;
    const fs::path everyone = shared.sticky_folder("everyone");
    const fs::path exchange = everyone / kExchangeFolderName;
    const fs::path credential_file = owner_root / "credential";

    // The user pairs a panel whose exchange folder lies in the shared folder.
    EXPECT_EQ(run_as(owner, [&] {
                  Findings findings;
                  testing_support::FakeAppHandle app(owner_root);
                  const auto pairing = premiere_panel::start_folder_pairing(everyone, "request-1", "ABCD1234");
                  auto decided = folder_pairing_decide(app, pairing.folder.string(), "request-1", "ABCD1234", true);
                  findings.expect(decided.has_value(), "pairing failed: " + (decided ? "" : decided.error()));
                  const auto record = auto_pair(app);
                  findings.expect(record.has_value(), "no pairing record");
                  if (record) write_file(credential_file, record->credential);
                  premiere_local::LocalBridge local{premiere_local::Bridge{}};
                  auto answer = status(app, local);
                  findings.expect(answer && (*answer)["folder"] == exchange.string(), "the paired folder is not used");
                  fs::remove_all(exchange);
                  return findings.text;
              }),
              "");
    const std::string credential = read_file(credential_file);
    ASSERT_EQ(credential.size(), 64u);

    // Once the user's folder is gone, the peer makes its own at the same path, open to all.
    EXPECT_EQ(run_as(peer, [&] {
                  Findings findings;
                  findings.expect(::mkdir(exchange.c_str(), 0777) == 0 && ::chmod(exchange.c_str(), 0777) == 0,
                                  "the peer could not make the folder");
                  premiere_panel::FolderPanel panel(exchange);
                  panel.beat(now());
                  findings.expect(panel.request_clip(premiere_panel::source_request("Ab-12345", "/media/Planted.mov")),
                                  "the peer could not plant a request");
                  return findings.text;
              }),
              "");

    // The user's next status and send go to the default bridge folder and say why.
    EXPECT_EQ(run_as(owner, [&] {
                  Findings findings;
                  testing_support::FakeAppHandle app(owner_root);
                  premiere_local::LocalBridge local{premiere_local::Bridge{}};
                  auto answer = status(app, local);
                  findings.expect(answer.has_value(), "status failed: " + (answer ? "" : answer.error()));
                  if (!answer) return findings.text;
                  const fs::path default_folder = owner_root / "data" / "com.velquist" / kDefaultBridgeFolderName;
                  findings.expect((*answer)["folder"] == default_folder.string(), "status used " + (*answer)["folder"].dump());
                  findings.expect((*answer)["folderProblem"] == "The paired exchange folder is not used: it belongs to another user.",
                                  "the reason is " + (*answer)["folderProblem"].dump());
                  findings.expect((*answer)["requests"].empty(), "the planted request is listed");
                  findings.expect((*answer)["state"] != "Connected", "the planted panel counts as connected");
                  const std::string story_id = "story-" + std::string(64, 'b');
                  auto sent = send(app, story_message(story_id, "2025-03-01T10:00:00.000Z",
                                                        premiere_panel::source_request("Ab-12345", "/media/Garden.mov")["source"]));
                  findings.expect(sent.has_value(), "the story was not sent: " + (sent ? "" : sent.error()));
                  findings.expect(fs::exists(default_folder / (story_id + ".story.json")),
                                  "the story is not in the default bridge folder");
                  return findings.text;
              }),
              "");

    std::vector<std::string> planted = entry_names(exchange);
    EXPECT_EQ(planted, (std::vector<std::string>{"Ab-12345.source.json", "panel.json"}))
        << "nothing of the user's reaches the peer's folder";
    for (const std::string& name : planted) {
        EXPECT_EQ(read_file(exchange / name).find(credential), std::string::npos) << name;
    }
}

// The names in `folder` that its owner did not put there: what the user's side left in it.
std::vector<std::string> names_besides(const fs::path& folder, const std::set<std::string>& planted) {
    std::vector<std::string> others;
    for (const std::string& name : entry_names(folder)) {
        if (!planted.contains(name)) others.push_back(name);
    }
    return others;
}

// The peer owns the folder that holds the user's exchange folder, so she may rename entries
// in it: she swaps her own folder with the user's in a loop while the user's status, send,
// answers and pairing run. Each of them checks the folder it opened and uses only that.
TEST(PremiereCrossUser, AFolderSwappedInAgainAndAgainWhileTheBridgeWorksReceivesNothingAndListsNothing) {
    auto users = cross_users();
    ASSERT_TRUE(users) << users.error();
    auto& [owner, peer, shared, owner_root] = **users;
    const fs::path parent = shared.folder_for(peer, "parent", 0777);
    const fs::path exchange = parent / kExchangeFolderName;
    const fs::path decoy = parent / "decoy";

    EXPECT_EQ(run_as(owner, [&] {
                  testing_support::FakeAppHandle app(owner_root);
                  premiere_panel::start_folder_pairing(parent, "request-1", "ABCD1234");
                  auto decided = folder_pairing_decide(app, exchange.string(), "request-1", "ABCD1234", true);
                  return decided ? std::string() : "pairing failed: " + decided.error();
              }),
              "");
    // Her folder looks like the panel's: a heartbeat, a clip request and the same pairing request.
    const std::set<std::string> planted = {"Pl-12345.source.json", "panel.json", "pairing-request.json"};
    EXPECT_EQ(run_as(peer, [&] {
                  if (::mkdir(decoy.c_str(), 0777) != 0 || ::chmod(decoy.c_str(), 0777) != 0) return std::string("no decoy");
                  premiere_panel::FolderPanel panel(decoy);
                  panel.beat(now());
                  panel.request_clip(premiere_panel::source_request("Pl-12345", "/media/Planted.mov"));
                  panel.write_raw("pairing-request.json",
                                  R"({"code":"ABCD1234","kind":"pairing","protocol":1,"requestId":"request-1"})");
                  return std::string();
              }),
              "");

    Channel swapping;
    Channel done;
    RoleAs attacker(peer, [&]() -> std::string {
        std::size_t swaps = 0;
        swapping.send("swapping");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.receive(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 50; ++i) {
                if (::renameat2(AT_FDCWD, exchange.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
            }
        }
        return swaps > 0 ? "" : "the peer could not swap the folders";
    });
    RoleAs user(owner, [&]() -> std::string {
        Findings findings;
        if (!swapping.receive(std::chrono::seconds(20))) return "the peer never began";
        testing_support::FakeAppHandle app(owner_root);
        premiere_local::LocalBridge local{premiere_local::Bridge{}};
        const Json source = premiere_panel::source_request("Ab-12345", "/media/Garden.mov")["source"];
        // Every status call answers, from the paired folder or, when it met hers, from the
        // default one with the reason: a call that failed would prove nothing.
        std::size_t refused = 0;
        int rounds = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round, ++rounds) {
            auto answer = status(app, local);
            findings.expect(answer.has_value(), "a status call failed: " + (answer ? "" : answer.error()));
            if (answer) {
                for (const Json& request : (*answer)["requests"]) {
                    findings.expect(request["jobId"] != "Pl-12345", "her clip request was listed");
                }
                const bool refused_hers =
                    (*answer)["folderProblem"] == "The paired exchange folder is not used: it belongs to another user.";
                refused += refused_hers ? 1 : 0;
                findings.expect(refused_hers || (*answer)["folder"] == exchange.string(),
                                "a status call used " + (*answer)["folder"].dump() + " without saying why");
            }
            (void)send(app, story_message("story-" + std::to_string(100000 + round), "2025-03-01T10:00:00.000Z", source));
            (void)accept(app, "Ab-" + std::to_string(100000 + round), "accepted");
            (void)workflow(app, "Ab-12345", "review");
            (void)folder_pairing_decide(app, exchange.string(), "request-1", "ABCD1234", true);
        }
        findings.expect(rounds > 0, "no status call ran while the folders were swapped");
        findings.expect(refused > 0, "no status call met her folder: the swap was never tried on the bridge");
        done.send("done");
        return findings.text;
    });
    EXPECT_EQ(user.finish(), "");
    done.send("done");
    EXPECT_EQ(attacker.finish(), "");

    // Whichever of the two paths her folder now has, it holds only what she put there.
    struct stat status {};
    const fs::path hers = ::stat(decoy.c_str(), &status) == 0 && status.st_uid == peer.uid ? decoy : exchange;
    EXPECT_EQ(names_besides(hers, planted), std::vector<std::string>{}) << hers;
}

// The local bridge resolved the paired folder at start-up. The folder goes, another user
// makes one at the same path, and the panel goes on working over HTTP: its heartbeat, clip
// requests and receipts go to the default bridge folder, and it never reads her files.
TEST(PremiereCrossUser, AFolderRemadeByAnotherUserDuringTheRunGetsNothingFromTheHttpPanel) {
    auto users = cross_users();
    ASSERT_TRUE(users) << users.error();
    auto& [owner, peer, shared, owner_root] = **users;
    const fs::path everyone = shared.sticky_folder("everyone");
    const fs::path exchange = everyone / kExchangeFolderName;
    const std::set<std::string> planted = {"Pl-12345.story.json", "Pl-12345.receipt.json", "desktop.json"};
    Channel removed;
    Channel remade;

    RoleAs user(owner, [&]() -> std::string {
        Findings findings;
        testing_support::FakeAppHandle app(owner_root);
        const auto pairing = premiere_panel::start_folder_pairing(everyone, "request-1", "ABCD1234");
        if (!folder_pairing_decide(app, pairing.folder.string(), "request-1", "ABCD1234", true)) return "pairing failed";
        auto installed = premiere_local::install(app, 0, now);
        if (!installed || !installed->server) return "the bridge did not start";
        findings.expect(installed->state->lock()->folder == exchange, "the bridge did not start in the paired folder");
        premiere_panel::HttpPanel panel(installed->server->port());
        panel.set_challenge("the-panels-secret");
        installed->state->lock()->token = premiere_local::digest("the-panels-secret");
        findings.expect(panel.beat(now()).status == 200, "the first heartbeat failed");

        fs::remove_all(exchange);
        removed.send("removed");
        if (!remade.receive(std::chrono::seconds(20))) return "the peer never remade the folder";
        findings.expect(panel.beat(now()).status == 200, "the heartbeat failed");
        findings.expect(panel.put("Ab-12345.source.json", premiere_panel::source_request("Ab-12345", "/media/Garden.mov")).status == 200,
                        "the clip request failed");
        findings.expect(panel.put("Ab-12345.receipt.json", Json{{"protocol", 1}, {"jobId", "Ab-12345"}, {"state", "complete"}}).status == 200,
                        "the receipt failed");
        const auto listing = panel.list();
        findings.expect(listing.status == 200, "the listing failed");
        for (const Json& name : listing.json) findings.expect(!name.get<std::string>().starts_with("Pl-"), "her file was listed");
        findings.expect(panel.get("Pl-12345.story.json").status == 404, "her story was read");
        const auto desktop = panel.get("desktop.json");
        findings.expect(desktop.status != 200 || !desktop.json.contains("planted"), "her desktop.json was read");
        premiere_local::LocalBridge local{premiere_local::Bridge{}};
        auto answer = status(app, local);
        findings.expect(answer && (*answer)["folderProblem"] == "The paired exchange folder is not used: it belongs to another user.",
                        "the status does not say why the folder is passed over");
        const fs::path default_folder = owner_root / "data" / "com.velquist" / kDefaultBridgeFolderName;
        findings.expect(fs::exists(default_folder / "panel.json") && fs::exists(default_folder / "Ab-12345.source.json"),
                        "the panel's files are not in the default bridge folder");
        return findings.text;
    });
    RoleAs attacker(peer, [&]() -> std::string {
        if (!removed.receive(std::chrono::seconds(30))) return "the user never removed the folder";
        if (::mkdir(exchange.c_str(), 0777) != 0 || ::chmod(exchange.c_str(), 0777) != 0) return "the peer could not make the folder";
        premiere_panel::FolderPanel panel(exchange);
        panel.write_raw("Pl-12345.story.json", R"({"planted":true})");
        panel.write_raw("Pl-12345.receipt.json", R"({"jobId":"Pl-12345","planted":true})");
        panel.write_raw("desktop.json", R"({"planted":true})");
        remade.send("remade");
        return "";
    });
    EXPECT_EQ(attacker.finish(), "");
    EXPECT_EQ(user.finish(), "");
    EXPECT_EQ(names_besides(exchange, planted), std::vector<std::string>{});
}

// Another user's key file where the local bridge keeps its own is rightly not trusted; pairing
// then cannot replace it, and the user is told which file is in the way and whose it is.
TEST(PremiereCrossUser, AKeyFileAnotherUserPlantedInTheWayIsNamedWithItsOwnerWhenPairingFails) {
    auto users = cross_users();
    ASSERT_TRUE(users) << users.error();
    auto& [owner, peer, shared, owner_root] = **users;
    const fs::path everyone = shared.sticky_folder("everyone");
    const fs::path key = everyone / premiere_local::kKeyFileName;
    EXPECT_EQ(run_as(peer, [&] {
                  write_file(key, std::string(64, 'a'));
                  return ::chmod(key.c_str(), 0600) == 0 ? "" : "the peer could not plant the key file";
              }),
              "");
    EXPECT_EQ(run_as(owner, [&]() -> std::string {
                  Findings findings;
                  premiere_local::Bridge bridge;
                  bridge.folder = everyone / kExchangeFolderName;
                  bridge.key_path = key;
                  findings.expect(!premiere_local::load_key(key), "her key file was trusted");
                  bridge.pending = premiere_local::Pending{premiere_local::digest("challenge"), "ABCD1234", now() + 60};
                  premiere_local::LocalBridge local(std::move(bridge));
                  auto decided = local.decide("ABCD1234", true);
                  const std::string expected = "Could not save pairing: " + key.string() +
                                               " is in the way and belongs to orvane-test-peer. Remove it, or pair "
                                               "the panel from a folder of your own.";
                  findings.expect(!decided && decided.error() == expected,
                                  "pairing said: " + (decided ? std::string("nothing") : decided.error()));
                  return findings.text;
              }),
              "");
}

}  // namespace
}  // namespace premiere
