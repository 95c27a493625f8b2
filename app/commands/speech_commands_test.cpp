#include <gtest/gtest.h>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/command_args.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

using base::Json;

CommandTable speech_table() {
    CommandTable table;
    add_transcription_commands(table);
    add_alignment_commands(table);
    return table;
}

TEST(SpeechCommands, TheLongCommandsAreTasksWithTheirStoppedTexts) {
    const CommandTable table = speech_table();
    const struct {
        const char* name;
        const char* stopped;
    } tasks[] = {{"transcribe_local_media", "The transcription task stopped unexpectedly: {}"},
                 {"align_local_audio", "The precise-cut task stopped unexpectedly: {}"}};
    for (const auto& task : tasks) {
        SCOPED_TRACE(task.name);
        const CommandEntry* entry = table.find(task.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->runs, CommandEntry::Runs::Task);
        EXPECT_EQ(entry->stopped_text, task.stopped);
    }
    const CommandEntry* export_entry = table.find("export_transcription_diagnostics");
    ASSERT_NE(export_entry, nullptr);
    EXPECT_EQ(export_entry->runs, CommandEntry::Runs::MainThread);
}

TEST(SpeechCommands, ArgumentsAreReadBeforeAnyJobStarts) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle app(root.path());
    const CommandTable table = speech_table();
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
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
        SCOPED_TRACE(test.error);
        auto job = table.find(test.command)->task(command_args(test.args, test.command), CommandHandles{app});
        ASSERT_FALSE(job);
        EXPECT_EQ(job.error(), test.error);
    }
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
    const Json args = {{"jobId", "job-1"}, {"folder", (root / "project").string()}};
    auto answer = table.find("export_transcription_diagnostics")
                      ->main(command_args(args, "export_transcription_diagnostics"), CommandHandles{app});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "The local transcription diagnostic is no longer available. Try transcription again first.");

    testing_support::write_file(root / "cache/com.velquist/transcription-diagnostics/transcription-diagnostic-job-1.txt",
                                "Orvane transcription diagnostic\n");
    auto copied = table.find("export_transcription_diagnostics")
                      ->main(command_args(args, "export_transcription_diagnostics"), CommandHandles{app});
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, Json((root / "project/exports/transcription-diagnostic-job-1.txt").string()));
}

}  // namespace
}  // namespace app
