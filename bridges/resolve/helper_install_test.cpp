#include "bridges/resolve/helper_install.hpp"

#include <gtest/gtest.h>

#include "bridges/resolve/resolve_status.hpp"
#include "bridges/resolve/resolve_test_support.hpp"

namespace resolve {
namespace {

using namespace test_support;

// Every file in a folder with its bytes, for comparing whole installs.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = read_file(entry.path());
    return files;
}

// A helper script as it is built in: its source with the shared prelude in place of its marker line.
std::string source_script(const char* name) {
    const fs::path folder = fs::path(ORVANE_SOURCE_DIR) / "bridges" / "resolve" / "scripts";
    std::string text = read_file(folder / name);
    const std::string marker = "-- @PRELUDE@ prelude.lua is spliced in here when Orvane is built.\n";
    const auto at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << name << " has no prelude marker line";
    if (at != std::string::npos) text.replace(at, marker.size(), read_file(folder / "prelude.lua"));
    return text;
}

TEST(ResolveInstall, WritesTheConfigurationAndTheScriptsByteForByte) {
    ResolveHome home;
    ASSERT_TRUE(resolve_install());
    const std::map<std::string, std::string> expected = {
        {"config.ov", "return { bridgeFolder = \"" + home.bridge().string() + "\", protocol = 1, helperVersion = 2 }\n"},
        {"01 Send clip to Orvane.lua", source_script("send_clip.lua")},
        {"02 Create Orvane timeline.lua", source_script("create_timeline.lua")},
        {"03 Check connection.lua", source_script("check_connection.lua")},
    };
    EXPECT_EQ(files_in(home.scripts()), expected);
    EXPECT_TRUE(fs::is_directory(home.bridge()));
}

TEST(ResolveInstall, TwiceGivesTheSameFilesAndClearsOlderHelperNames) {
    ResolveHome home;
    for (const char* old : {"config.lua", "Check connection.lua", "Send clip to Orvane.lua", "Create Orvane timeline.lua",
                            "Orvane configuration.lua"}) {
        write_file(home.scripts() / old, "-- older helper");
    }
    write_file(home.scripts() / "My own script.lua", "-- the user's");
    ASSERT_TRUE(resolve_install());
    const auto first = files_in(home.scripts());
    write_file(home.scripts() / "config.ov", "damaged");
    ASSERT_TRUE(resolve_install());
    EXPECT_EQ(files_in(home.scripts()), first);
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(first.at("My own script.lua"), "-- the user's");
}

TEST(ResolveInstall, MovesTheStatusFromNotInstalledToRestartAndRemoveMovesItBack) {
    ResolveHome home;
    home.install_resolve();
    const auto state = [&] { return to_json(*resolve_status(home.install_root()))["state"].get<std::string>(); };
    EXPECT_EQ(state(), "NotInstalled");
    ASSERT_TRUE(resolve_install());
    EXPECT_EQ(state(), "RestartRequired");
    write_file(home.bridge() / "resolve.json", "{}");
    EXPECT_EQ(state(), "Connected");
    ASSERT_TRUE(resolve_remove());
    EXPECT_EQ(state(), "NotInstalled");
    ASSERT_TRUE(resolve_install());
    EXPECT_EQ(state(), "Connected");  // the handshake was never deleted
}

TEST(ResolveRemove, DeletesOnlyHelperFilesAndLeavesBothFolders) {
    ResolveHome home;
    EXPECT_TRUE(resolve_remove());  // nothing installed, no folder yet
    ASSERT_TRUE(resolve_install());
    write_file(home.scripts() / "config.lua", "-- older helper");
    write_file(home.bridge() / "job-0001.xml", "<xmeml/>");
    write_file(home.bridge() / "resolve.json", "{}");
    ASSERT_TRUE(resolve_remove());
    EXPECT_TRUE(fs::is_directory(home.scripts()));
    EXPECT_TRUE(fs::is_empty(home.scripts()));
    EXPECT_EQ(files_in(home.bridge()).size(), 2u);
}

TEST(ResolveInstall, FailsWithTheSystemTextWhenTheScriptFolderCannotBeMade) {
    ResolveHome home;
    write_file(home.home() / ".local" / "share" / "DaVinciResolve", "a file in the way");
    const auto installed = resolve_install();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(fs::is_directory(home.bridge()));
}

TEST(ResolveInstall, WithoutAHomeFolderInstallsAndRemovesNothing) {
    ResolveHome home;
    unsetenv("HOME");
    EXPECT_EQ(resolve_install().error(), "Your home folder is unavailable.");
    EXPECT_EQ(resolve_remove().error(), "Your home folder is unavailable.");
    EXPECT_FALSE(fs::exists(home.home() / ".local"));
}

}  // namespace
}  // namespace resolve
