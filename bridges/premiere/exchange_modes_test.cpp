// Every file the application writes for the panel carries the credential, a story or what
// the panel reported: each is for this user alone, whatever the file-creation mask and the
// folder's own mode let others see. Run again as an unprivileged user, who reads the modes
// back as written.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridges/premiere/diagnostics.hpp"
#include "bridges/premiere/folder_pairing.hpp"
#include "bridges/premiere/hand_off.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "bridges/premiere/premiere_status.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere {
namespace {

// The file-creation mask that lets everyone read and write, for as long as it lives.
class OpenMask {
public:
    OpenMask() : previous_(::umask(0)) {}
    ~OpenMask() { ::umask(previous_); }

private:
    mode_t previous_;
};

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

TEST(PremiereExchangeModes, EveryFileTheBridgeWritesIsForThisUserAlone) {
    PremiereFixture fixture;
    OpenMask mask;
    ASSERT_TRUE(root(fixture.app));
    // The panel's exchange folder, paired, and a local bridge in the default folder.
    const auto pairing = premiere_panel::start_folder_pairing(fixture.temp / "panel", "request-1", "ABCD1234");
    ASSERT_TRUE(folder_pairing_decide(fixture.app, pairing.folder.string(), "request-1", "ABCD1234", true, fixture.clock));
    auto local = fixture.local_bridge();
    const std::string hash = premiere_local::digest("challenge");
    local->lock()->pending = premiere_local::Pending{hash, "ABCD1234", fixture.time + 60};
    ASSERT_TRUE(local->decide("ABCD1234", true));
    const auto put = [&](const std::string& name, const Json& body) {
        premiere_local::Request request{"PUT", "/files/" + name, std::string("challenge"), body};
        return local->answer(request).status;
    };

    struct Case {
        const char* name;
        std::function<bool()> write;
        fs::path file;
    };
    const fs::path exchange = pairing.folder;
    const Json source = premiere_panel::source_request("Ab-12345", "/media/Garden.mov");
    const Case cases[] = {
        {"the heartbeat with the credential", [&] { return status(fixture.app, *local, fixture.clock).has_value(); },
         exchange / "desktop.json"},
        {"a story", [&] { return send(fixture.app, story_message("Ab-12345", "2025-01-01T00:00:00Z", source["source"])).has_value(); },
         exchange / "Ab-12345.story.json"},
        {"an answer to a request", [&] { return accept(fixture.app, "Ab-12345", "accepted", fixture.clock).has_value(); },
         exchange / "Ab-12345.accepted.json"},
        {"the workflow", [&] { return workflow(fixture.app, "Ab-12345", "review", fixture.clock).has_value(); },
         exchange / "workflow.json"},
        {"the diagnostics", [&] { return diagnostics(fixture.app, 0, fixture.clock).has_value(); },
         exchange / "diagnostics.json"},
        {"the pairing answer", [] { return true; }, exchange / "pairing-ack.json"},
        {"the folder-pairing record", [] { return true; }, fixture.record_path()},
        {"the local bridge's key file", [] { return true; }, fixture.data_folder() / premiere_local::kKeyFileName},
        {"the heartbeat sent over HTTP", [&] { return put("panel.json", Json{{"protocol", 1}}) == 200; },
         fixture.default_bridge() / "panel.json"},
        {"a clip request sent over HTTP", [&] { return put("Cd-12345.source.json", premiere_panel::source_request("Cd-12345", "/media/A.mov")) == 200; },
         fixture.default_bridge() / "Cd-12345.source.json"},
        {"a receipt sent over HTTP",
         [&] { return put("Cd-12345.receipt.json", Json{{"protocol", 1}, {"jobId", "Cd-12345"}, {"state", "complete"}}) == 200; },
         fixture.default_bridge() / "Cd-12345.receipt.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write());
        EXPECT_EQ(mode_of(c.file), 0600u) << c.file;
    }
    EXPECT_EQ(mode_of(fixture.default_bridge()), 0700u);
}

// The modes an earlier version left: its folders made 0755, its stories and the receipts
// it wrote with the file-creation mask. The first command of a run makes the bridge folder
// and its files this user's alone, the paired exchange folder as much as the default one,
// and a link in the folder is not followed to whatever it names.
TEST(PremiereExchangeModes, AFolderAndFilesAnEarlierVersionLeftOpenAreMadePrivateOnFirstUse) {
    struct Case {
        const char* name;
        bool paired;
    };
    for (const Case c : {Case{"the default bridge folder", false}, Case{"the paired exchange folder", true}}) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        const fs::path folder = c.paired
                                    ? premiere_panel::start_folder_pairing(fixture.temp / "panel", "request-1", "ABCD1234").folder
                                    : fixture.default_bridge();
        fs::create_directories(folder);
        const std::vector<std::string> old_files = {"Ab-12345.story.json", "Ab-12345.accepted.json", "Ab-12345.receipt.json",
                                                    "workflow.json"};
        for (const std::string& name : old_files) {
            write_file(folder / name, "{}");
            ASSERT_EQ(::chmod((folder / name).c_str(), 0644), 0);
        }
        const fs::path outside = fixture.temp / "outside.json";
        write_file(outside, "{}");
        ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
        fs::create_symlink(outside, folder / "linked.receipt.json");
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.paired) {
            ASSERT_TRUE(folder_pairing_decide(fixture.app, folder.string(), "request-1", "ABCD1234", true, fixture.clock));
        }

        auto local = fixture.local_bridge();
        auto answer = status(fixture.app, *local, fixture.clock);
        ASSERT_TRUE(answer) << answer.error();
        ASSERT_EQ((*answer)["folder"], folder.string());
        EXPECT_EQ(mode_of(folder), 0700u);
        for (const std::string& name : old_files) EXPECT_EQ(mode_of(folder / name), 0600u) << name;
        EXPECT_EQ(mode_of(outside), 0644u) << "a link is not followed";
    }
}

}  // namespace
}  // namespace premiere
