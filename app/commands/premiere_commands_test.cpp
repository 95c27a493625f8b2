/*
 * Tests the Premiere commands together with the local bridge's HTTP server. The fixture installs
 * the bridge, registers it in the states given to the dispatcher, and offers two ways in: call,
 * which goes through the dispatcher like the page, and curl, which talks to the server like the
 * panel. The first test follows one pairing from greeting to disconnect through both ways; the
 * second checks arguments and error texts command by command; the last runs a dispatcher without
 * states.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "base/process/child_process.hpp"
#include "bridges/premiere/bridge_folder.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using base::Json;
namespace fs = std::filesystem;

// The Premiere commands behind the dispatcher, with the local bridge registered as the
// setup step registers it (on a port of its own).
struct PremiereCommands {
    // Declared in order of use: the handle is built on the temporary folder, and destruction runs
    // in reverse, so the folder goes last.
    testing_support::TempFolder temp;
    testing_support::FakeAppHandle app{temp.path()};
    // Shared with the dispatcher, so the fixture can still read the server's port from it.
    std::shared_ptr<RegisteredStates> states = std::make_shared<RegisteredStates>();
    std::unique_ptr<Dispatcher> dispatcher;

    PremiereCommands() {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; address() asks
        // the server which one it got.
        states->local_bridge = std::move(*premiere_local::install(app, 0));
        // The full table is used, so the tests also cover that application_commands includes the
        // Premiere groups.
        dispatcher = std::make_unique<Dispatcher>(application_commands(), app, TaskStarter{}, states);
    }

    // The answer is read straight after dispatch, which holds for main commands; without one, the
    // result is the error "no answer".
    base::Result<Json> call(const std::string& name, const Json& arguments = Json::object()) {
        std::optional<base::Result<Json>> answer;
        base::Responder responder([&](base::Result<Json> given) { answer = std::move(given); });
        EXPECT_TRUE(dispatcher->dispatch_command(name, arguments, responder)) << name;
        return answer.value_or(base::Result<Json>(base::error("no answer")));
    }

    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(states->local_bridge.server->port());
    }

    // Runs curl as the panel would; the answer body, then a line with the status code.
    std::pair<Json, int> curl(std::vector<std::string> arguments) const {
        base::ChildOptions options;
        options.program = "/usr/bin/curl";
        // Without curl's --fail option a reply such as 401 still counts as a successful run, so
        // the tests see its body and status.
        options.arguments = {"--silent", "--show-error", "--write-out", "\n%{http_code}"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        // curl looks for its settings file under HOME, here the temporary folder.
        options.set_environment = {{"HOME", temp.path().string()}};
        // A proxy setting inherited from the environment could take the request away from
        // 127.0.0.1.
        options.unset_environment = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
        auto outcome = base::run_child(options);
        // Status 0 marks a curl that did not run or failed; no HTTP reply has it, so a comparison
        // with 200 fails clearly.
        if (!outcome || !outcome->succeeded()) return {Json(nullptr), 0};
        const std::string& output = outcome->standard_output;
        // The last newline is the one added by --write-out, even if the body holds others. For
        // "{}\n200" split is 2: the body is "{}" and the status 200.
        const auto split = output.rfind('\n');
        return {Json::parse(output.substr(0, split)), std::stoi(output.substr(split + 1))};
    }
};

TEST(PremiereCommands, ACurlSessionAsThePanelMakesIt) {
    PremiereCommands commands;
    const std::string address = commands.address();
    EXPECT_EQ(commands.curl({address + "/hello"}),
              std::make_pair(Json{{"appVersion", "0.1.10"}, {"jobProtocols", {1}}, {"product", "Orvane"},
                                  {"transportProtocol", 1}},
                             200));

    const auto [pairing, pair_status] =
        commands.curl({"--request", "POST", "--data-binary", R"({"transportProtocol":1})", address + "/pair"});
    // Stops here on failure, because the next lines read keys that an error reply need not have.
    ASSERT_EQ(pair_status, 200);
    // The challenge serves as the bearer token for the rest of the session: it first reads the
    // pending state, then opens the files once the user has allowed it.
    const std::string authorization = "Authorization: Bearer " + pairing["challenge"].get<std::string>();
    EXPECT_EQ(commands.curl({"--header", authorization, address + "/pair"}).first, (Json{{"state", "pending"}}));

    // The user compares the code and allows it in the application.
    const base::Result<Json> shown = commands.call("premiere_pairing_status");
    ASSERT_TRUE(shown.has_value()) << error_of(shown);
    EXPECT_EQ(value_of(shown)["pendingCode"], pairing["code"]);
    const base::Result<Json> allowed = commands.call("premiere_pairing_decide", {{"code", pairing["code"]}, {"allow", true}});
    ASSERT_TRUE(allowed.has_value()) << error_of(allowed);
    EXPECT_EQ(value_of(allowed), nullptr);
    // The same request with the same token now reports the change made through the application.
    EXPECT_EQ(commands.curl({"--header", authorization, address + "/pair"}).first, (Json{{"state", "approved"}}));

    const Json heartbeat{{"protocol", 1}, {"updatedAt", premiere::now()}, {"panelVersion", "1.4.0"}};
    EXPECT_EQ(commands.curl({"--request", "PUT", "--header", authorization, "--data-binary", heartbeat.dump(),
                             address + "/files/panel.json"}),
              std::make_pair(Json::object(), 200));
    const base::Result<Json> status = commands.call("premiere_status");
    ASSERT_TRUE(status.has_value()) << error_of(status);
    EXPECT_EQ(value_of(status)["state"], "Connected") << "a heartbeat sent over HTTP counts as one in the folder";
    EXPECT_EQ(value_of(status)["local"]["paired"], true);

    const auto [desktop, desktop_status] = commands.curl({"--header", authorization, address + "/files/desktop.json"});
    EXPECT_EQ(desktop_status, 200);
    EXPECT_EQ(desktop["appVersion"], "0.1.10");
    const auto [names, list_status] = commands.curl({"--header", authorization, address + "/files"});
    EXPECT_EQ(list_status, 200);
    EXPECT_EQ(names, Json::array({"desktop.json"})) << "the panel's own heartbeat is not listed";

    EXPECT_EQ(commands.curl({"--request", "POST", "--header", authorization, address + "/disconnect"}),
              std::make_pair(Json::object(), 200));
    // Same header as in the listing above: the disconnect has ended what the token allowed, and
    // the pairing status below agrees.
    EXPECT_EQ(commands.curl({"--header", authorization, address + "/files"}),
              std::make_pair(Json{{"error", "Connect to Orvane again."}}, 401));
    EXPECT_EQ(value_of(commands.call("premiere_pairing_status"))["paired"], false);
}

TEST(PremiereCommands, EachCommandReadsItsArgumentsByTheirKeys) {
    PremiereCommands commands;
    struct Case {
        const char* name;
        Json arguments;
        const char* error;  // null: succeeds
    };
    // 70 characters: the prefix of 6 and 64 times c.
    const std::string story_id = "story-" + std::string(64, 'c');
    // The rows run in order on one fixture, so what earlier rows wrote is still there. Accepting
    // "Ab-12345" succeeds although no row has sent that job. The folder "none" is not created, so
    // its rows get past the arguments and fail on the folder, while "yes" for allow fails before
    // the folder is looked at.
    const Case cases[] = {
        {"premiere_status", Json::object(), nullptr},
        {"premiere_send", {{"story", {{"jobId", story_id}, {"protocol", 1}, {"kind", "story"}, {"ranges", Json::array()}}}},
         nullptr},
        {"premiere_send", Json::object(),
         "invalid args `story` for command `premiere_send`: command premiere_send missing required key story"},
        {"premiere_accept", {{"jobId", "Ab-12345"}, {"state", "cancelled"}}, nullptr},
        {"premiere_workflow", {{"jobId", "Ab-12345"}, {"stage", "review"}}, nullptr},
        {"premiere_workflow", {{"jobId", 12345678}, {"stage", "review"}},
         "invalid args `jobId` for command `premiere_workflow`: invalid type: integer `12345678`, expected a string"},
        {"premiere_diagnostics", Json::object(), nullptr},
        {"premiere_assets", Json::object(), nullptr},
        {"open_editor_setup", {{"target", "final-cut"}},
         "The editor could not be opened. Install it or open it from Applications, then return here."},
        {"open_editor_setup", {{"target", "premiere-installer"}},
         "The bundled panel installer is missing. Reinstall Orvane."},
        {"prepare_premiere_marker_transfer", {{"filename", "take.vlq-markers.json"}, {"content", "[]"}}, nullptr},
        {"premiere_folder_pairing_request", {{"folder", (commands.temp / "none").string()}, {"request", "pair-0001"}},
         "The panel exchange folder is unavailable."},
        {"premiere_folder_pairing_decide",
         {{"folder", (commands.temp / "none").string()}, {"request", "pair-0001"}, {"code", "AB12CD34"}, {"allow", true}},
         "The panel exchange folder is unavailable."},
        {"premiere_folder_pairing_decide",
         {{"folder", (commands.temp / "none").string()}, {"request", "pair-0001"}, {"code", "AB12CD34"}, {"allow", "yes"}},
         "invalid args `allow` for command `premiere_folder_pairing_decide`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"premiere_auto_disconnect", Json::object(), nullptr},
        {"premiere_pairing_status", Json::object(), nullptr},
        {"premiere_pairing_decide", {{"code", "AB12CD34"}, {"allow", false}}, "Pairing expired. Connect again in Premiere."},
        {"premiere_disconnect", Json::object(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments.dump());
        const base::Result<Json> answer = commands.call(c.name, c.arguments);
        if (c.error == nullptr) {
            EXPECT_TRUE(answer.has_value()) << error_of(answer);
        } else {
            EXPECT_FALSE(answer.has_value());
            EXPECT_EQ(error_of(answer), c.error);
        }
    }
}

TEST(PremiereCommands, WithoutTheSetupStepTheLocalBridgeCommandsSaySo) {
    testing_support::TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    // Built without states, which registered_local_bridge answers like states with no bridge in
    // them.
    Dispatcher dispatcher(application_commands(), app);
    std::optional<base::Result<Json>> answer;
    base::Responder responder([&](base::Result<Json> given) { answer = std::move(given); });
    ASSERT_TRUE(dispatcher.dispatch_command("premiere_pairing_status", Json::object(), responder));
    ASSERT_TRUE(answer);
    EXPECT_EQ(error_of(*answer), "The local Premiere bridge has not started.");
}

}  // namespace
}  // namespace app
