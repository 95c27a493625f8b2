// The paired exchange folder lies in a folder that every user may write (as /tmp): once the
// user's folder is gone, another user can make one at the same path. Played by two real
// users, so the kernel's own rules (the sticky folder, the owners) are the ones that hold.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bridges/premiere/folder_pairing.hpp"
#include "bridges/premiere/hand_off.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "bridges/premiere/status.hpp"
#include "tests/support/test_users.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere {
namespace {

using testing_support::run_as;
using testing_support::TestUser;

// The checks of one role, gathered into the text the role answers.
struct Findings {
    std::string text;
    void expect(bool holds, const std::string& what) {
        if (!holds) text += what + "\n";
    }
};

TEST(PremiereCrossUser, AFolderAnotherUserMakesInPlaceOfThePairedOneGetsNoCredentialAndListsNoJob) {
    auto owner = testing_support::test_user(testing_support::kOwnerUser);
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    ASSERT_TRUE(owner) << owner.error();
    ASSERT_TRUE(peer) << peer.error();
    testing_support::SharedTempFolder shared;
    const fs::path owner_root = shared.folder_for(*owner, "owner");
    const fs::path everyone = shared.sticky_folder("everyone");
    const fs::path exchange = everyone / kExchangeFolderName;
    const fs::path credential_file = owner_root / "credential";

    // The user pairs a panel whose exchange folder lies in the shared folder.
    EXPECT_EQ(run_as(*owner, [&] {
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
    EXPECT_EQ(run_as(*peer, [&] {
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
    EXPECT_EQ(run_as(*owner, [&] {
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

}  // namespace
}  // namespace premiere
