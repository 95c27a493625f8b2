/*
 * Drives the shell's command groups through one PageBridge without a web view, and checks both
 * what a call answers and what it sets in motion. A call goes from ShellCommands::call through the
 * bridge to a handler, whose responder fills a shared slot that the test inspects. Answers and
 * process controls write to the same list, so their order can be compared. Dialogs wait until a
 * test runs the stored callback, and the updater is given an executor that runs work inline, so
 * the tests run without turning a main loop.
 */
#include "shell/shell_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater_commands.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/temp_folder.hpp"
#include "updater/updater.hpp"

namespace shell {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using base::Json;

// Dialogs that answer only when the test says so, as the desktop's answer later.
struct HeldDialogs : Dialogs {
    // Open and save requests share this list in call order, so an index stands for a call: in the
    // dialog test 0 is the save and 1 the open.
    std::vector<DialogAnswer> pending;
    void open(const OpenDialogRequest&, DialogAnswer answer) override { pending.push_back(std::move(answer)); }
    void save(const SaveDialogRequest&, DialogAnswer answer) override { pending.push_back(std::move(answer)); }
};

// The shell's command groups on one bridge, called as the page calls them (without a view).
struct ShellCommands {
    MainQueue queue;
    PageBridge bridge{queue, "orvane-app://localhost"};
    HeldDialogs dialogs;
    FileScope scope;
    std::vector<std::string> process;  // what the process controls were asked, and when the page had its answer
    // A build without an update key: the updater's answers come at once.
    updater::Service updates{updater::Settings{}, [](std::function<void()> work) { work(); },
                             [](const std::string&, const Json&) {}};

    // The process callbacks capture `this`, so the object must stay where it was built; the tests
    // keep it as a local and never copy it.
    ShellCommands() {
        add_dialog_commands(bridge, dialogs, scope);
        add_text_file_commands(bridge, scope);
        add_process_commands(bridge, ProcessControl{
                                         [this](int code) { process.push_back("exit " + std::to_string(code)); },
                                         [this]() { process.push_back("restart"); },
                                         [this]() { process.push_back("ready to close"); },
                                         [this]() { process.push_back("hold close"); },
                                         [this]() { process.push_back("close called off"); },
                                     });
        add_updater_commands(bridge, updates);
    }

    // The answer so far; it fills in when a held dialog answers.
    std::shared_ptr<std::optional<base::Result<Json>>> call(const std::string& name, const Json& args) {
        // Shared with the responder, because a held dialog can answer long after this method has
        // returned. The outer optional is empty until an answer comes; the Result inside tells a
        // value from a refusal.
        auto answer = std::make_shared<std::optional<base::Result<Json>>>();
        base::Responder responder([this, answer](base::Result<Json> given) {
            process.push_back("answered");
            *answer = std::move(given);
        });
        EXPECT_TRUE(bridge.run_shell_command(name, args, responder)) << name << " is not a shell command";
        return answer;
    }
};

// The page checks its names against the list (tests/native): each listed name must reach a
// handler, or the page's call would find no command.
TEST(ShellCommands, EveryListedShellCommandIsRegistered) {
    ShellCommands shell;
    for (const ShellCommandName& command : kShellCommandNames) {
        // The answer is dropped because registration alone is tested: a command that refuses the
        // empty arguments has still been reached. Exit and restart merely add to the fixture's
        // list.
        base::Responder responder([](base::Result<Json>) {});
        EXPECT_TRUE(shell.bridge.run_shell_command(std::string(command.name), Json::object(), responder))
            << command.name << " is listed but not registered";
    }
}

TEST(ShellCommands, EachCommandAnswersWithItsValueOrItsRefusalText) {
    testing_support::TempFolder folder;
    // Never created, and in no scope. The expected refusal speaks of access, not of a missing
    // file, so access is judged before the file is opened.
    const std::string outside = (folder / "outside.txt").native();
    struct Case {
        const char* command;
        Json args;
        std::optional<std::string> error;  // none: answered with null
    };
    // The rows also fix the order of the checks: a write to `outside` without `text` is refused
    // for the missing field, although access is lacking too. Values of the wrong type are refused,
    // not converted: the string "1" is no exit code, and the number 4 among the extensions spoils
    // its whole filter.
    const Case cases[] = {
        {"plugin:fs|read_text_file", Json::object(), "missing field `path`"},
        {"plugin:fs|read_text_file", Json::array(), "invalid type: sequence, expected struct plugin:fs|read_text_file"},
        {"plugin:fs|read_text_file", {{"path", "notes.txt"}}, "That path is not absolute: notes.txt"},
        {"plugin:fs|read_text_file", {{"path", outside}},
         "Orvane has no access to " + outside + ". Choose the file in a dialog or drop it onto the window first."},
        {"plugin:fs|write_text_file", {{"text", "a"}}, "missing field `path`"},
        {"plugin:fs|write_text_file", {{"path", outside}}, "missing field `text`"},
        {"plugin:fs|write_text_file", {{"path", outside}, {"text", "a"}},
         "Orvane has no access to " + outside + ". Choose the file in a dialog or drop it onto the window first."},
        {"plugin:dialog|open", {{"directory", "yes"}}, "The dialog's directory must be true or false."},
        {"plugin:dialog|save", Json::array(), "The dialog options must be an object."},
        {"plugin:dialog|open",
         {{"filters", Json::array({Json{{"name", "Clips"}, {"extensions", Json::array({"mov", 4})}}})}},
         "Each dialog filter needs a name and a list of extensions."},
        {"plugin:process|exit", {{"code", "1"}}, "The exit code must be a whole number."},
        {"plugin:updater|check", {{"timeout", "soon"}},
         "The update check's time-out must be a whole number of milliseconds."},
        {"plugin:updater|check", {{"timeout", -5}}, "The update check's time-out must be a whole number of milliseconds."},
        {"plugin:updater|check", {{"timeout", 500U}}, std::nullopt},  // as parsed from the page's text
        {"plugin:updater|download_and_install", Json::object(), std::string(updater::kUpdatesOff)},
        {"plugin:event|listen", {{"event", "shell://drop"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        ShellCommands shell;
        const auto answer = shell.call(c.command, c.args);
        ASSERT_TRUE(answer->has_value()) << "not answered at once";
        EXPECT_EQ((*answer)->has_value(), !c.error);
        EXPECT_EQ(error_of(**answer), c.error.value_or(""));
        if (!c.error) {
            EXPECT_EQ(value_of(**answer), Json(nullptr));
        }
        EXPECT_TRUE(shell.dialogs.pending.empty()) << "a refused call opened a dialog";
        // One entry exactly: an extra "exit ..." would mean that the bad exit code had reached the
        // control, and a second "answered" that the call was settled twice.
        EXPECT_EQ(shell.process, std::vector<std::string>{"answered"}) << "a refused call reached the process";
    }
}

// A dialog's call stays open until the desktop answers; the chosen file then joins the scope.
TEST(ShellCommands, ADialogAnswersWhenTheUserHasChosenAndThePickedFileBecomesReadable) {
    testing_support::TempFolder folder;
    const auto picked = folder / "picked.txt";
    testing_support::write_file(picked, "kept text");
    ShellCommands shell;

    // Both calls are open at the same time, so the answers below also show that each one reaches
    // its own caller.
    const auto cancelled = shell.call("plugin:dialog|save", Json::object());
    const auto chosen = shell.call("plugin:dialog|open", {{"directory", false}});
    ASSERT_EQ(shell.dialogs.pending.size(), 2U);
    EXPECT_FALSE(cancelled->has_value());
    EXPECT_FALSE(chosen->has_value());

    // No path stands for a cancelled dialog. The page gets null as a value, not an error.
    shell.dialogs.pending[0](std::nullopt);
    shell.dialogs.pending[1](picked);
    ASSERT_TRUE(cancelled->has_value() && chosen->has_value());
    EXPECT_TRUE((*cancelled)->has_value());
    EXPECT_EQ(value_of(**cancelled), Json(nullptr));
    EXPECT_EQ(value_of(**chosen), Json(picked.native()));

    // The command that refuses an unchosen path in the table above succeeds here, because the
    // dialog's answer brought this path into the scope.
    const auto read = shell.call("plugin:fs|read_text_file", {{"path", picked.native()}});
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(value_of(**read), Json("kept text"));
}

// The page's call is settled before the process ends, starts again or closes.
TEST(ShellCommands, ExitAndRestartAnswerBeforeTheyAct) {
    struct Case {
        const char* command;
        Json args;
        const char* acts;
    };
    // A missing code means 0. 10000000000 does not fit a 32-bit int and must end as 1; plain
    // truncation would give 1410065408.
    const Case cases[] = {
        {"plugin:process|exit", {{"code", 3}}, "exit 3"},
        {"plugin:process|exit", Json::object(), "exit 0"},
        {"plugin:process|exit", {{"code", 10000000000LL}}, "exit 1"},
        {"plugin:process|restart", Json::object(), "restart"},
        {"plugin:process|ready_to_close", Json::object(), "ready to close"},
        {"plugin:process|hold_close", Json::object(), "hold close"},
        {"plugin:process|close_called_off", Json::object(), "close called off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        ShellCommands shell;
        const auto answer = shell.call(c.command, c.args);
        ASSERT_TRUE(answer->has_value());
        EXPECT_TRUE((*answer)->has_value());
        // Comparing the whole list catches a reversed order, a missing act and a repeated one
        // alike.
        EXPECT_EQ(shell.process, (std::vector<std::string>{"answered", c.acts}));
    }
}

}  // namespace
}  // namespace shell
