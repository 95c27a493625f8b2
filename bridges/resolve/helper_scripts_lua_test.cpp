// The files Orvane writes for Resolve's Lua, loaded by the interpreters Resolve's Lua is
// tested with, and the installed helper scripts run against the scripting-host stand-in,
// with the status reading back what they wrote.

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "bridges/resolve/helper_install.hpp"
#include "bridges/resolve/resolve_status.hpp"
#include "bridges/resolve/story_staging.hpp"
#include "bridges/resolve/resolve_test_support.hpp"

namespace resolve {
namespace {

using namespace test_support;

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 0xF];
    }
    return text;
}

// Runs a Lua file with dofile and prints each named member of the table it returns, in hex.
std::string loaded_members(const std::string& interpreter, const fs::path& folder, const fs::path& file,
                           std::vector<std::string> keys) {
    const fs::path loader = folder / "load.lua";
    write_file(loader,
               "local loaded = dofile(arg[1])\n"
               "for i = 2, #arg do\n"
               "  local value = tostring(loaded[arg[i]])\n"
               "  io.write(arg[i], '=', (value:gsub('.', function(c) return string.format('%02x', c:byte()) end)), '\\n')\n"
               "end\n");
    std::vector<std::string> arguments = {loader.string(), file.string()};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const base::ChildOutcome outcome = run_lua(interpreter, arguments);
    EXPECT_TRUE(outcome.succeeded()) << outcome.standard_error;
    return outcome.standard_output;
}

TEST(HelperFilesInLua, ConfigAndCurrentStoryGiveBackTheExactTexts) {
    const std::string awkward = "\"q\" \\ \n \r ]] [[ \xC3\xA9";
    for (const char* interpreter : kLuaInterpreters) {
        SCOPED_TRACE(interpreter);
        ResolveHome home("home " + awkward);
        ASSERT_TRUE(resolve_install());
        const ResolveStory story{"0123456789abcdef0123456789abcdef", "project " + awkward, "Cut " + awkward, "<xmeml/>"};
        ASSERT_TRUE(resolve_stage_story(story));

        EXPECT_EQ(loaded_members(interpreter, home.temp().path(), home.scripts() / "config.ov",
                                 {"bridgeFolder", "protocol", "helperVersion"}),
                  "bridgeFolder=" + hex(home.bridge().string()) + "\nprotocol=" + hex("1") +
                      "\nhelperVersion=" + hex("2") + "\n");
        EXPECT_EQ(loaded_members(interpreter, home.temp().path(), home.bridge() / "current-story.lua",
                                 {"jobId", "projectId", "title", "xmlPath"}),
                  "jobId=" + hex(story.job_id) + "\nprojectId=" + hex(story.project_id) + "\ntitle=" + hex(story.title) +
                      "\nxmlPath=" + hex((home.bridge() / (story.job_id + ".xml")).string()) + "\n");
    }
}

const fs::path kHost = fs::path(ORVANE_SOURCE_DIR) / "tools" / "resolve-host" / "resolve_host_main.lua";

// Runs an installed helper script under the stand-in at the given Unix time.
void run_helper(const std::string& interpreter, const ResolveHome& home, const char* script, int now,
                const char* scenario = "one-clip") {
    const base::ChildOutcome outcome = run_lua(
        interpreter, {kHost.string(), "--now", std::to_string(now), scenario, (home.scripts() / script).string()});
    ASSERT_TRUE(outcome.succeeded()) << outcome.standard_error;
    const auto record = base::parse_json(outcome.standard_output);
    ASSERT_TRUE(record) << outcome.standard_output;
    EXPECT_TRUE((*record)["error"].is_null()) << (*record)["error"];
}

std::string listed(const std::vector<base::Json>& values) {
    base::Json items = base::Json::array();
    for (const base::Json& value : values) items.push_back(value);
    return base::dump_compact(items);
}

TEST(HelperScriptsWithStatus, TheStatusListsTheHandshakeRequestReceiptAndEventsTheScriptsWrote) {
    for (const char* interpreter : kLuaInterpreters) {
        SCOPED_TRACE(interpreter);
        ResolveHome home;
        home.install_resolve();
        ASSERT_TRUE(resolve_install());

        run_helper(interpreter, home, "03 Check connection.lua", 100);
        auto status = resolve_status(home.install_root());
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->state, ConnectionState::Connected);
        EXPECT_EQ(listed(status->events),
                  R"([{"kind":"connection","message":"Resolve connection checked.","protocol":1,"updatedAt":100}])");

        run_helper(interpreter, home, "01 Send clip to Orvane.lua", 200);
        status = resolve_status(home.install_root());
        ASSERT_EQ(status->requests.size(), 1u);
        const std::string job = status->requests[0]["jobId"];
        EXPECT_EQ(listed(status->requests),
                  R"([{"jobId":")" + job + R"(","kind":"source","protocol":1,"source":{"clipId":"clip-1",)"
                  R"("mediaPath":"/media/Garden interview.mov","name":"Garden interview.mov",)"
                  R"("projectId":"resolve-project-1","projectName":"Garden documentary"}}])");
        ASSERT_EQ(status->events.size(), 2u);
        EXPECT_EQ(status->events[1]["jobId"], job);

        const ResolveStory story{"0123456789abcdef0123456789abcdef", "resolve-project-1", "Garden \u2014 cut", "<xmeml/>"};
        ASSERT_TRUE(resolve_stage_story(story));
        run_helper(interpreter, home, "02 Create Orvane timeline.lua", 300);
        status = resolve_status(home.install_root());
        EXPECT_EQ(listed(status->receipts),
                  R"([{"jobId":")" + story.job_id + R"(","kind":"receipt","message":"Timeline created",)"
                  R"("protocol":1,"state":"complete","timelineId":"timeline-1","updatedAt":300}])");
        ASSERT_EQ(status->events.size(), 3u);
        EXPECT_EQ(status->events[0]["updatedAt"], 100);
        EXPECT_EQ(status->events[1]["updatedAt"], 200);
        EXPECT_EQ(status->events[2]["message"], "Timeline created.");

        ASSERT_TRUE(resolve_consume_source(job));
        EXPECT_TRUE(resolve_status(home.install_root())->requests.empty());
    }
}

// The shell command the scripts start brings Orvane up by its desktop entry, and by the
// executable on the PATH when the desktop entry cannot be started.
TEST(HelperScriptsWithStatus, BringingOrvaneForwardStartsTheDesktopEntryElseTheExecutable) {
    for (const char* interpreter : kLuaInterpreters) {
        for (const bool entry_works : {true, false}) {
            SCOPED_TRACE(std::string(interpreter) + (entry_works ? " desktop entry" : " executable"));
            ResolveHome home;
            ASSERT_TRUE(resolve_install());
            const fs::path tools = home.temp() / "bin";
            const fs::path marker = home.temp() / "started";
            write_file(tools / "gtk-launch", entry_works ? "#!/bin/sh\necho \"gtk-launch $*\" > '" + marker.string() + "'\n"
                                                         : "#!/bin/sh\nexit 1\n");
            write_file(tools / "orvane", "#!/bin/sh\necho orvane > '" + marker.string() + ".part'\nmv '" +
                                             marker.string() + ".part' '" + marker.string() + "'\n");
            fs::permissions(tools / "gtk-launch", fs::perms::owner_all);
            fs::permissions(tools / "orvane", fs::perms::owner_all);

            const base::ChildOutcome outcome =
                run_lua(interpreter,
                        {kHost.string(), "--run-commands", "no-project", (home.scripts() / "03 Check connection.lua").string()},
                        {{"PATH", tools.string() + ":/usr/bin:/bin"}});
            ASSERT_TRUE(outcome.succeeded()) << outcome.standard_error;
            // The executable is started in the background, so that Resolve does not wait.
            for (int waited = 0; waited < 200 && !fs::exists(marker); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_EQ(read_file(marker), entry_works ? "gtk-launch com.velquist\n" : "orvane\n");
        }
    }
}

}  // namespace
}  // namespace resolve
