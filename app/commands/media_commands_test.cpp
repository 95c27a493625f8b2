/*
 * Checks the inspection and model commands through a real dispatcher, on a fake application handle
 * placed in a temporary folder. The fixture fills a table with just these two groups and runs
 * tasks at once, so a call has its answer when dispatch returns. One test compares exact values
 * and error texts; the other leaves the arguments out.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using base::Json;

// The inspection and model commands as the page reaches them: by name, through the
// dispatcher, with tasks run on the calling thread.
class MediaCommands : public ::testing::Test {
protected:
    MediaCommands() {
        CommandTable table;
        add_inspection_commands(table);
        add_model_commands(table);
        dispatcher_.emplace(std::move(table), app_, [](std::function<void()> work) { work(); });
    }

    // The answer is written into a local through a reference, which works because the work runs
    // before dispatch_command returns. A command that does not respond gives the error "no answer"
    // instead of a read from an empty optional.
    base::Result<Json> call(const std::string& name, const Json& args) {
        std::optional<base::Result<Json>> answer;
        base::Responder responder([&](base::Result<Json> value) { answer = std::move(value); });
        EXPECT_TRUE(dispatcher_->dispatch_command(name, args, responder)) << name;
        return answer.value_or(base::Result<Json>(base::error("no answer")));
    }

    // The order matters: app_ is built from a path in root_, and members are destroyed in reverse,
    // so the dispatcher goes before the handle it was given.
    testing_support::TempFolder root_;
    testing_support::FakeAppHandle app_{root_ / "user"};
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(MediaCommands, AnswerWithTheOperationsTexts) {
    struct Case {
        const char* name;
        Json args;
        bool ok;
        Json value;
        std::string error;
    };
    // Model names are matched exactly: "large-v3" is known, while "large-v3-TURBO" and "Large-v3"
    // are refused. Removing "large-v3-turbo", which no row has installed, succeeds.
    const Case cases[] = {
        {"inspect_media", {{"path", "/no/such/recording.mov"}}, false, nullptr,
         "The recording could not be found. Choose it again in the file manager."},
        {"transcription_status", {{"model", "large-v3-TURBO"}}, false, nullptr, "Unknown transcription model."},
        {"transcription_status", {{"model", "large-v3"}}, true,
         {{"engineAvailable", false},
          {"modelInstalled", false},
          {"modelPath", nullptr},
          {"message", "The bundled local transcription engine is missing. Reinstall Orvane."}},
         ""},
        {"install_whisper_model", {{"model", "medium"}}, false, nullptr, "Unknown transcription model."},
        {"remove_whisper_model", {{"model", "large-v3-turbo"}}, true, nullptr, ""},
        {"remove_whisper_model", {{"model", "Large-v3"}}, false, nullptr, "Unknown transcription model."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        base::Result<Json> answer = call(c.name, c.args);
        EXPECT_EQ(answer.has_value(), c.ok) << error_of(answer);
        if (c.ok) {
            EXPECT_EQ(value_of(answer), c.value);
        } else {
            EXPECT_EQ(error_of(answer), c.error);
        }
    }
}

// An empty object lacks the required key, and the error must contain the command's name.
TEST_F(MediaCommands, ReadTheirArgumentsByName) {
    for (const char* name : {"inspect_media", "transcription_status", "install_whisper_model", "remove_whisper_model"}) {
        SCOPED_TRACE(name);
        base::Result<Json> answer = call(name, Json::object());
        EXPECT_FALSE(answer.has_value());
        EXPECT_NE(error_of(answer).find(name), std::string::npos) << error_of(answer);
    }
}

}  // namespace
}  // namespace app
