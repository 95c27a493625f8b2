// What the job relies on in the real speech tool, checked against the binary that setup
// builds into the resource folder. No speech model exists here, so only what the tool does
// without one is checked. Skipped when the binary has not been built.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/process/child_process.hpp"
#include "media/transcription/speech_test_fixture.hpp"
#include "media/transcription/transcription_diagnostics.hpp"

namespace media {
namespace {

namespace fs = std::filesystem;

// Looks in the current build folder first, then in the source tree's "build" folder, so a build
// made elsewhere can use a tool that is already there. Nothing found means the tests skip.
std::optional<fs::path> real_whisper_cli() {
    for (const fs::path& candidate : {fs::path(ORVANE_BINARY_DIR) / "resources/resources/whisper/whisper-cli",
                                     fs::path(ORVANE_SOURCE_DIR) / "build/resources/resources/whisper/whisper-cli"}) {
        if (fs::is_regular_file(candidate)) return candidate;
    }
    return std::nullopt;
}

TEST(WhisperCliContract, TheUsageListsEveryFlagThatTranscriptionAndAlignmentPass) {
    const auto program = real_whisper_cli();
    if (!program) GTEST_SKIP() << "whisper-cli has not been built into the resource folder";
    auto run = base::run_child({.program = *program, .arguments = {"--help"}, .time_limit = std::chrono::seconds(30)});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_status, 0);
    // The tool prints its help on standard error, even though it exits with 0.
    const std::string& usage = run->standard_error;
    for (const char* flag : {"-m", "-f", "-osrt", "-pp", "-of", "-l", "-ng", "-t", "-oj", "-ojf", "-np"}) {
        SCOPED_TRACE(flag);
        // The two spaces before and the comma or space after make the match exact: "-ojf" in the
        // list does not count as "-oj", nor "-osrt" as a shorter flag.
        const bool listed = usage.find(std::string("  ") + flag + ",") != std::string::npos ||
                            usage.find(std::string("  ") + flag + " ") != std::string::npos;
        EXPECT_TRUE(listed) << usage;
    }
}

TEST(WhisperCliContract, AFileThatIsNoModelFailsToLoadAndIsFiledUnderModel) {
    const auto program = real_whisper_cli();
    if (!program) GTEST_SKIP() << "whisper-cli has not been built into the resource folder";
    testing_support::TempFolder folder;
    // The file exists and can be read, so the failure must come from its contents and not from a
    // missing path.
    testing_support::write_file(folder / "ggml-fake.bin", std::string(4096, '\x5a'));
    // A valid second of 16 kHz mono sound rules out the input as the reason for the failure.
    testing::generate({"-f", "lavfi", "-i", "sine=duration=1", "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le",
                       (folder / "input.wav").string()});
    auto run = base::run_child({.program = *program,
                                .arguments = {"-m", (folder / "ggml-fake.bin").string(), "-f", (folder / "input.wav").string(),
                                              "-osrt", "-pp", "-of", (folder / "transcript").string(), "-l", "en"},
                                .time_limit = std::chrono::seconds(30)});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_status, 3);
    EXPECT_NE(run->standard_error.find("error: failed to initialize whisper context"), std::string::npos)
        << run->standard_error;
    // The log may well mention the audio too; the model row stands before the audio row, so it
    // still decides.
    EXPECT_EQ(classify_whisper_failure(run->standard_error).category, "model");
    // A failed load must leave no transcript behind that could be taken for a result.
    EXPECT_FALSE(fs::exists(folder / "transcript.srt"));
}

}  // namespace
}  // namespace media
