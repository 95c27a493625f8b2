#include <gtest/gtest.h>

#include <optional>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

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

    base::Answer call(const std::string& name, const Json& args) {
        std::optional<base::Answer> answer;
        base::Responder responder([&](base::Answer value) { answer = std::move(value); });
        EXPECT_TRUE(dispatcher_->dispatch_command(name, args, responder)) << name;
        return answer.value_or(base::Answer{false, nullptr, "no answer"});
    }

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
        base::Answer answer = call(c.name, c.args);
        EXPECT_EQ(answer.ok, c.ok) << answer.error;
        if (c.ok) {
            EXPECT_EQ(answer.value, c.value);
        } else {
            EXPECT_EQ(answer.error, c.error);
        }
    }
}

TEST_F(MediaCommands, ReadTheirArgumentsByName) {
    for (const char* name : {"inspect_media", "transcription_status", "install_whisper_model", "remove_whisper_model"}) {
        SCOPED_TRACE(name);
        base::Answer answer = call(name, Json::object());
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.error.find(name), std::string::npos) << answer.error;
    }
}

}  // namespace
}  // namespace app
