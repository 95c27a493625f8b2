/*
 * Tests the transcription and alignment commands at the two points where they can fail: while
 * arguments are read and while the job runs. Job failures go through a dispatcher with real worker
 * threads, using a handle that throws from its folder lookups. Argument failures call the table's
 * entries directly, so no worker is involved. The last test follows a diagnostic report from
 * missing to exported.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_args.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

using testing_support::error_of;
using base::Json;

// Holds the two speech groups and nothing else; registering them together would throw if they
// shared a command name.
CommandTable speech_table() {
    CommandTable table;
    add_transcription_commands(table);
    add_alignment_commands(table);
    return table;
}

// A handle whose folder lookups throw, as a filesystem call can deep inside a job.
class ThrowingAppHandle final : public base::AppHandle {
public:
    // Events are dropped, as these tests look at the answer alone.
    void emit(std::string_view, const Json&) override {}
    base::Result<std::filesystem::path> local_data_folder() const override { fail(); }
    base::Result<std::filesystem::path> cache_folder() const override { fail(); }
    base::Result<std::filesystem::path> resource_folder() const override { fail(); }
    base::Result<std::filesystem::path> home_folder() const override { fail(); }

private:
    // Being `noreturn`, it lets the overrides above end without a return value. The message must
    // match the tail of the expected answers word for word.
    [[noreturn]] static void fail() { throw std::runtime_error("filesystem error: Input/output error"); }
};

// The exception leaves the job on the worker, where the dispatcher catches it and puts its message
// in place of the `{}` in the command's stopped text. Without that catch it would leave the
// thread's function and end the process.
TEST(SpeechCommands, AJobThatThrowsIsAnsweredWithItsStoppedText) {
    testing_support::TempFolder root;
    const std::string recording = (root / "a.mov").string();
    testing_support::write_file(recording, "not really a recording");
    ThrowingAppHandle app;
    Dispatcher dispatcher(speech_table(), app);
    const struct {
        const char* command;
        Json args;
        const char* answer;
    } cases[] = {
        {"transcribe_local_media",
         {{"path", recording}, {"language", "en"}, {"audioStream", 1u}, {"model", "large-v3-turbo"}},
         "The transcription task stopped unexpectedly: filesystem error: Input/output error"},
        {"align_local_audio",
         {{"request",
           {{"sourcePath", recording},
            {"audioStream", 1u},
            {"language", "en"},
            {"model", "large-v3-turbo"},
            {"ranges", Json::array({{{"start", 1.0}, {"end", 2.0}}})}}}},
         "The precise-cut task stopped unexpectedly: filesystem error: Input/output error"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.command);
        // A promise can be set once, so each case needs its own.
        std::promise<base::Result<Json>> answered;
        base::Responder responder([&answered](base::Result<Json> answer) { answered.set_value(std::move(answer)); });
        ASSERT_TRUE(dispatcher.dispatch_command(test.command, test.args, responder));
        // Blocks until the worker has answered; the job runs on another thread, so nothing may be
        // assumed right after the dispatch.
        const base::Result<Json> answer = answered.get_future().get();
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(error_of(answer), test.answer);
    }
}

// Calls each task's preparation function by hand. It returns either a job or an error, and the job
// is never called here, so the made-up paths and model names are not put to use.
TEST(SpeechCommands, ArgumentsAreReadBeforeAnyJobStarts) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle app(root.path());
    const CommandTable table = speech_table();
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // A stream of -1 is JSON of the right kind but outside u64, hence `invalid value`. Faults
    // inside the nested `request` are reported under the outer key, with the inner field named in
    // the reason.
    const std::vector<Case> cases = {
        {"transcribe_local_media", {{"path", "/a.mov"}, {"language", "en"}, {"audioStream", -1}, {"model", "m"}},
         "invalid args `audioStream` for command `transcribe_local_media`: invalid value: integer `-1`, expected u64"},
        {"align_local_audio",
         {{"request", {{"sourcePath", "/a.mov"}, {"audioStream", 1u}, {"language", "en"}, {"model", "m"}}}},
         "invalid args `request` for command `align_local_audio`: missing field `ranges`"},
        {"align_local_audio", {{"request", "/a.mov"}},
         "invalid args `request` for command `align_local_audio`: invalid type: string \"/a.mov\", expected struct "
         "AlignmentRequest"},
    };
    for (const Case& test : cases) {
        // Traced by the error text, because two cases share a command name.
        SCOPED_TRACE(test.error);
        auto job = table.find(test.command)->task(command_args(test.args, test.command), CommandHandles{app});
        ASSERT_FALSE(job);
        EXPECT_EQ(job.error(), test.error);
    }
    // The counterpart to the failures: complete arguments yield a job. `jobId` is left out on
    // purpose, since it is read as optional.
    auto accepted = table.find("transcribe_local_media")
                        ->task(command_args({{"path", "/a.mov"}, {"language", "auto"}, {"audioStream", 1u}, {"model", "m"}},
                                            "transcribe_local_media"),
                               CommandHandles{app});
    EXPECT_TRUE(accepted);
}

TEST(SpeechCommands, ExportingAMissingReportSaysSo) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle app(root.path());
    const CommandTable table = speech_table();
    // The same arguments serve both calls below, so the report file written between them is what
    // turns the failure into a success.
    const Json args = {{"jobId", "job-1"}, {"folder", (root / "project").string()}};
    auto answer = table.find("export_transcription_diagnostics")
                      ->main(command_args(args, "export_transcription_diagnostics"), CommandHandles{app});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "The local transcription diagnostic is no longer available. Try transcription again first.");

    // The path has to match where the export looks: under the fake handle's cache folder, with the
    // job id `job-1` as the end of the file name.
    testing_support::write_file(root / "cache/com.velquist/transcription-diagnostics/transcription-diagnostic-job-1.txt",
                                "Orvane transcription diagnostic\n");
    auto copied = table.find("export_transcription_diagnostics")
                      ->main(command_args(args, "export_transcription_diagnostics"), CommandHandles{app});
    ASSERT_TRUE(copied) << copied.error();
    // The answer is the path of the copy in `exports` below the requested folder, not the path of
    // the cached report.
    EXPECT_EQ(*copied, Json((root / "project/exports/transcription-diagnostic-job-1.txt").string()));
}

}  // namespace
}  // namespace app
