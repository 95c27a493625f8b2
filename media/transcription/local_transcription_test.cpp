#include "media/transcription/local_transcription.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <future>

#include "base/files/utf8.hpp"
#include "media/models/speech_models.hpp"
#include "media/transcription/speech_test_fixture.hpp"
#include "media/transcription/transcription_diagnostics.hpp"
#include "tests/support/peak_memory.hpp"

namespace media {
namespace {

using testing::SpeechApp;
using testing::media_folder;
using testing::two_track_recording;
using testing_support::read_file;
namespace fs = std::filesystem;

// Stream 2 is the second audio track, because the index counts the file's streams from the picture
// at 0. The job id ends up in the events and in the report's file name, so tests that look for
// either pass one they know.
TranscriptionRequest request_for(const fs::path& recording, std::string job_id = "job-1") {
    return TranscriptionRequest{recording.string(), "en", 2, "test-model", std::move(job_id)};
}

// Counts direct entries, files as well as folders. A missing folder gives 0 just like an empty
// one, so a check for 0 holds whether the run removed its own folder or the parent was never made.
std::size_t folders_in(const fs::path& folder) {
    std::error_code ignored;
    if (!fs::exists(folder, ignored)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Flattens the progress events into one ordered list, so stages and percents can be compared
// together. Where an event has both, the percent wins: "Transcribing" at 5 percent becomes "5",
// and without a percent it stays "Transcribing".
std::vector<std::string> stages_and_percents(const SpeechApp& speech) {
    std::vector<std::string> seen;
    for (const base::Json& event : speech.events(kTranscriptionProgressEvent)) {
        seen.push_back(event.contains("percent") ? std::to_string(event["percent"].get<int>()) : event["stage"].get<std::string>());
    }
    return seen;
}

TEST(LocalTranscription, ARunTranscribesTheChosenTrackAndLeavesNoWorkingFolder) {
    SpeechApp speech;
    const fs::path recording = two_track_recording(media_folder());
    auto result = transcribe_local_media(speech.app, request_for(recording), speech.catalogue);
    ASSERT_TRUE(result) << result.error();

    // The stand-in writes one cue per 5 s of the audio it was given: track 2 lasts 12 s.
    EXPECT_EQ(result->srt_text.rfind("1\n00:00:00,000 --> 00:00:05,000\n", 0), 0u) << result->srt_text;
    // Cues start at 0, 5 and 10 s, so the third is the short one. The last two digits of its end
    // are left open because the encoded track need not last exactly 12 s: "12,0" accepts 12.000 to
    // 12.099.
    EXPECT_NE(result->srt_text.find("3\n00:00:10,000 --> 00:00:12,0"), std::string::npos) << result->srt_text;
    EXPECT_NEAR(result->duration_seconds, 12.0, 0.1);
    EXPECT_EQ(result->engine_version, "whisper.cpp");
    // Searching backwards from position 0 can match only at the start, so this requires srtText to
    // be the first key written.
    EXPECT_EQ(base::dump_compact(to_json(*result)).rfind("{\"srtText\":", 0), 0u);

    // The stand-in prints its twenty progress lines at once; the page hears the first, the last,
    // and whatever came at least a twentieth of a second apart, always rising.
    const std::vector<std::string> seen = stages_and_percents(speech);
    // Six is the least that satisfies the checks below: three stages, "5", "100" and "Saving
    // transcript". It also keeps the iterator arithmetic inside the vector.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
              (std::vector<std::string>{"Preparing audio", "Loading transcriber", "Transcribing", "5"}));
    EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()), (std::vector<std::string>{"100", "Saving transcript"}));
    // Starts at the second percent and stops before the closing stage, which stoi could not parse.
    // With "5", "50", "100" at indexes 3 to 5 and the stage at 6, it compares 5 with 50 and 50
    // with 100.
    for (std::size_t i = 4; i + 1 < seen.size(); ++i) {
        EXPECT_LT(std::stoi(seen[i - 1]), std::stoi(seen[i])) << "percents only rise";
        EXPECT_EQ(std::stoi(seen[i]) % 5, 0) << seen[i];
    }
    for (const base::Json& event : speech.events(kTranscriptionProgressEvent)) {
        EXPECT_EQ(event["jobId"], "job-1");
        if (event.contains("percent")) {
            EXPECT_EQ(event["stage"], "Transcribing");
        }
    }

    const auto calls = speech.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The size is asserted first because element 3, the path after "-f", is read next to learn the
    // name of the run's folder, which the test does not know beforehand.
    ASSERT_EQ(calls[0].size(), 10u);
    const fs::path folder = fs::path(calls[0][3]).parent_path();
    EXPECT_EQ(folder.parent_path(), speech.cache() / "whisper-jobs");
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-m", speech.model_path.string(), "-f", (folder / "input.wav").string(),
                                                  "-osrt", "-pp", "-of", (folder / "transcript").string(), "-l", "en"}));
    EXPECT_FALSE(fs::exists(folder));
    // A run that succeeds leaves no report. The check also passes when the folder was never made.
    EXPECT_EQ(folders_in(speech.cache() / "transcription-diagnostics"), 0u);
}

// A speech tool that floods its pipes (progress lines as fast as it can print them, a
// gigabyte without a newline on either stream) costs the application bounded memory and
// sends the page one event per new percentage, and the run still succeeds.
TEST(LocalTranscription, AFloodingSpeechToolCostsBoundedMemoryAndFewEvents) {
    // Far below the flood: one kept line, the queued lines, the log and the allocator's slack.
    constexpr std::size_t kPeakGrowthBound = 128u * 1024 * 1024;
    // The percents are the exact events expected, not a minimum: a million lines at 50 percent
    // must come out as a single 50.
    struct Flood {
        const char* name;
        std::string script;
        std::vector<int> percents;
    };
    const std::string progress = "yes 'whisper_print_progress_callback: progress =  50%' | head -n 1000000 >&2";
    // This is 1 GiB, eight times the 128 MiB growth bound, so holding the stream in memory would
    // show. Zero bytes contain no line break, which makes it one endless line.
    const std::string gigabyte = "head -c 1073741824 /dev/zero";
    const Flood floods[] = {
        {"progress lines, then a gigabyte without a newline on standard error", progress + "; " + gigabyte + " >&2",
         {50, 100}},
        {"a gigabyte without a newline on standard output", gigabyte, {100}},
    };
    const fs::path recording = two_track_recording(media_folder());
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.name);
        SpeechApp speech;
        fs::remove(speech.tools / "whisper-cli");
        // The script scans its arguments for -of and keeps the next word as the output path, to
        // which it adds ".srt". The line break printed before the 100 percent line ends the
        // gigabyte line; without it the progress text would be the tail of an over-long line and
        // be dropped with it.
        testing_support::write_file(speech.tools / "whisper-cli",
                                    "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -of ] && base=\"$2\"; shift; done\n" +
                                        flood.script +
                                        "\nprintf '\\nwhisper_print_progress_callback: progress = 100%%\\n' >&2\n"
                                        "printf '1\\n00:00:00,000 --> 00:00:01,000\\nFlooded.\\n' >\"$base.srt\"\n");
        // The script needs its own execute permission, which the link had from its target.
        ASSERT_EQ(::chmod((speech.tools / "whisper-cli").c_str(), 0755), 0);

        // The baseline is read and the peak reset right before the run, so building the fixture
        // does not count as growth. With 40 MiB resident before, the peak must stay under 168 MiB
        // plus the sanitizer allowance.
        const std::size_t before = testing_support::resident_memory_bytes();
        testing_support::reset_peak_memory();
        auto result = transcribe_local_media(speech.app, request_for(recording), speech.catalogue);
        const std::size_t peak = testing_support::peak_memory_bytes();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->srt_text, "1\n00:00:00,000 --> 00:00:01,000\nFlooded.\n");
        EXPECT_LT(peak, before + kPeakGrowthBound + testing_support::kSanitizerAllowance) << "peak " << peak << " bytes, " << before << " before";
        std::vector<int> percents;
        for (const base::Json& event : speech.events(kTranscriptionProgressEvent)) {
            if (event.contains("percent")) percents.push_back(event["percent"].get<int>());
        }
        EXPECT_EQ(percents, flood.percents);
    }
}

struct Outcome {
    const char* name;
    base::Json scenario;
    std::string marker;          // empty: the run succeeds
    std::string srt;             // the transcript on success (its beginning for generated ones)
    std::string report_status;   // "category: …\nexit_status: …" in the report
};

TEST(LocalTranscription, EachWayTheSpeechToolEndsGivesItsAnswer) {
    // The blank lines at both ends and the spaces around the text would disappear if the
    // transcript were trimmed anywhere on its way.
    const std::string subtitles = "\n1\n00:00:00,000 --> 00:00:01,500\n Hello there.  \n\n";
    const std::vector<Outcome> outcomes = {
        {"a transcript is returned exactly as written, not trimmed", {{"srt", subtitles}}, "", subtitles, ""},
        {"a transcript with invalid UTF-8 keeps its text with the bytes replaced", {{"invalidUtf8", true}}, "",
         "1\n00:00:00,000 --> 00:00:05,000\n Stand-in transcript cue 1. caf\xEF\xBF\xBD \xEF\xBF\xBD\n\n2\n", ""},
        {"no speech", {{"mode", "no-speech"}},
         "OV_TRANSCRIPTION_FAILURE|no-speech|0|No speech was found in this recording. Continue without a transcript or choose another recording.",
         "", "category: no-speech\nexit_status: 0\n"},
        {"a transcript of blank lines is no speech", {{"srt", "\n \n\t\n"}},
         "OV_TRANSCRIPTION_FAILURE|no-speech|0|No speech was found in this recording. Continue without a transcript or choose another recording.",
         "", "category: no-speech\nexit_status: 0\n"},
        {"a model that fails to load", {{"mode", "model-failure"}},
         "OV_TRANSCRIPTION_FAILURE|model|3|The transcriber model could not be loaded. Re-download it and try again.", "",
         "category: model\nexit_status: 3\n"},
        {"memory runs out", {{"mode", "out-of-memory"}},
         "OV_TRANSCRIPTION_FAILURE|memory|10|There was not enough memory to transcribe this recording. Close other apps and try again.",
         "", "category: memory\nexit_status: 10\n"},
        // The tool's ordinary lines ("n_audio_ctx", "processing '…wav'") are searched too.
        {"a signal ends the tool", {{"mode", "signal"}},
         "OV_TRANSCRIPTION_FAILURE|audio|unknown|This audio track could not be read. Choose another recording or audio track.",
         "", "category: audio\nexit_status: unknown\n"},
        {"the dynamic loader cannot start the tool", {{"mode", "loader-failure"}},
         "OV_TRANSCRIPTION_FAILURE|runtime|127|The bundled transcriber could not start. Install the latest Orvane update and try again.",
         "", "category: runtime\nexit_status: 127\n"},
        {"an exit without a word", {{"mode", "exit"}, {"exitCode", 3}, {"quiet", true}},
         "OV_TRANSCRIPTION_FAILURE|unknown|3|Whisper stopped before it could make a transcript. Try again or export diagnostics.",
         "", "category: unknown\nexit_status: 3\n"},
    };

    const fs::path recording = two_track_recording(media_folder());
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        // A fresh application for each row keeps the events and reports of one row from satisfying
        // the checks of the next, as the rows share the job id "job-1".
        SpeechApp speech;
        speech.scenario(outcome.scenario);
        auto result = transcribe_local_media(speech.app, request_for(recording), speech.catalogue);
        if (outcome.marker.empty()) {
            ASSERT_TRUE(result) << result.error();
            // The transcript generated for the invalid UTF-8 row goes on past the expected text,
            // so only its beginning is compared. Rows that supply their own transcript must also
            // match in full below.
            EXPECT_EQ(result->srt_text.substr(0, outcome.srt.size()), outcome.srt);
            EXPECT_TRUE(base::is_valid_utf8(result->srt_text));
            if (outcome.scenario.contains("srt")) {
                EXPECT_EQ(result->srt_text, outcome.srt);
            }
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), outcome.marker);
            const std::string report = read_file(speech.cache() / "transcription-diagnostics" / "transcription-diagnostic-job-1.txt");
            // report_status already ends in a line break, so the one added here makes the blank
            // line before the stderr section.
            EXPECT_EQ(report.rfind("Orvane transcription diagnostic\n" + outcome.report_status +
                                       "\nWhisper stderr (redacted and capped):\n", 0), 0u) << report;
            // The model, the tools and the working folder all lie under this root, so finding it
            // in the report would mean that one of their paths got through.
            EXPECT_EQ(report.find(speech.root.path().string()), std::string::npos) << "paths are redacted";
        }
        // Failed runs close with this stage too, so the last event does not tell success from
        // failure.
        EXPECT_EQ(speech.events(kTranscriptionProgressEvent).back()["stage"], "Saving transcript");
        EXPECT_EQ(folders_in(speech.cache() / "whisper-jobs"), 0u);
    }
}

TEST(LocalTranscription, ProblemsBeforeTheSpeechToolAreExplainedPlainly) {
    const fs::path recording = two_track_recording(media_folder());
    struct Case {
        const char* name;
        TranscriptionRequest request;
        const char* remove_tool;
        std::string error;
        std::size_t events;          // how many events were sent before the failure
        std::vector<std::string> left;  // what the working folder still holds, if it stays
    };
    // "tiny" is not in the fixture's catalogue, while "absent-model" is listed there without a
    // file on disk, so the two give different errors. Track 0 exists but is the picture. The last
    // two rows fail later, after one stage event and after two.
    const std::vector<Case> cases = {
        {"an unknown model", {recording.string(), "en", 2, "tiny", "job"}, nullptr, "Unknown transcription model.", 0, {}},
        {"a model that was never downloaded", {recording.string(), "en", 2, "absent-model", "job"}, nullptr,
         std::string(kModelNotInstalledText), 0, {}},
        {"a recording that is gone", {(media_folder() / "gone.mkv").string(), "en", 2, "test-model", "job"}, nullptr,
         "The recording could not be found. Choose it again in the file manager.", 0, {}},
        {"a track that is not audio", {recording.string(), "en", 0, "test-model", "job"}, nullptr,
         "The selected audio track is no longer available.", 0, {}},
        {"no ffmpeg among the resources", request_for(recording), "ffmpeg",
         "Local transcription is not bundled correctly: missing ffmpeg. Reinstall Orvane.", 1, {}},
        {"no speech tool among the resources", request_for(recording), "whisper-cli",
         "Local transcription is not bundled correctly: missing whisper-cli. Reinstall Orvane.", 2, {"input.wav"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SpeechApp speech;
        // Removes the link in this row's own resource folder, not the program it points to.
        if (test.remove_tool) fs::remove(speech.tools / test.remove_tool);
        auto result = transcribe_local_media(speech.app, test.request, speech.catalogue);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), test.error);
        EXPECT_EQ(speech.events(kTranscriptionProgressEvent).size(), test.events);
        // With no events sent, no working folder may be left. A missing tool is noticed later and
        // the folder stays: empty without ffmpeg, holding the converted input.wav when only
        // whisper-cli is missing.
        if (test.events == 0) {
            EXPECT_EQ(folders_in(speech.cache() / "whisper-jobs"), 0u);
        } else {
            // This must hold before the next line, which dereferences the first directory entry
            // and needs one to exist.
            ASSERT_EQ(folders_in(speech.cache() / "whisper-jobs"), 1u);
            const fs::path folder = fs::directory_iterator(speech.cache() / "whisper-jobs")->path();
            std::vector<std::string> held;
            for (const auto& entry : fs::directory_iterator(folder)) held.push_back(entry.path().filename().string());
            EXPECT_EQ(held, test.left);
        }
        EXPECT_TRUE(speech.calls().empty());
    }
}

TEST(LocalTranscription, AConverterFailureRemovesTheWorkingFolder) {
    SpeechApp speech;
    // A WAV file has one stream; stream 0:0 is audio, so the inspection passes, but the
    // converter is handed a file it cannot decode once its data is garbage.
    const fs::path broken = speech.root / "broken.wav";
    // The file goes into this test's own folder rather than the shared one, because it is damaged
    // afterwards.
    testing::generate({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "pcm_s16le", broken.string()});
    // The codec tag is at bytes 20 and 21: 12 bytes of RIFF header, then 8 bytes for the name and
    // size of the fmt chunk, whose first field it is. The samples themselves are left as they
    // were.
    std::string bytes = read_file(broken);
    // The header is kept, the codec tag becomes one that ffmpeg cannot decode.
    bytes[20] = '\x55';
    bytes[21] = '\x55';
    testing_support::write_file(broken, bytes);
    auto result = transcribe_local_media(speech.app, {broken.string(), "en", 0, "test-model", "job"}, speech.catalogue);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Could not prepare this recording for Whisper. It may be damaged or use an unsupported codec.");
    // A conversion that ran and failed takes its folder with it, unlike the case where ffmpeg is
    // missing.
    EXPECT_EQ(folders_in(speech.cache() / "whisper-jobs"), 0u);
}

TEST(LocalTranscription, TwoRunsAtOnceHaveTheirOwnWorkingFolders) {
    SpeechApp speech;
    const fs::path go = speech.root / "go";
    // Both runs pause at 50 percent until the go file appears, which keeps their working folders
    // on disk together long enough to compare them.
    speech.scenario({{"mode", "success"}, {"controlFile", go.string()}, {"waitAtPercent", 50}});
    const fs::path recording = two_track_recording(media_folder());

    // The async policy is needed: a deferred task would start only at get(), and the wait for two
    // calls would time out. The futures are declared after speech and recording, so they are
    // destroyed first, and their destructors wait for tasks that hold references to both.
    auto first = std::async(std::launch::async, [&] {
        return transcribe_local_media(speech.app, request_for(recording, "first"), speech.catalogue);
    });
    auto second = std::async(std::launch::async, [&] {
        return transcribe_local_media(speech.app, request_for(recording, "second"), speech.catalogue);
    });
    ASSERT_TRUE(speech.wait_for_calls(2));
    const auto calls = speech.calls();
    // Either run may be logged first, so the check asks only that the two input paths differ.
    EXPECT_NE(calls[0][3], calls[1][3]);
    EXPECT_EQ(folders_in(speech.cache() / "whisper-jobs"), 2u);
    // This has to come before the get() calls, since the paused runs cannot finish without it.
    testing_support::write_file(go, "");

    auto first_result = first.get();
    auto second_result = second.get();
    ASSERT_TRUE(first_result) << first_result.error();
    ASSERT_TRUE(second_result) << second_result.error();
    EXPECT_EQ(first_result->srt_text, second_result->srt_text);
    EXPECT_EQ(folders_in(speech.cache() / "whisper-jobs"), 0u);
}

TEST(LocalTranscription, ARunWithoutJobIdIsNamedAfterTheProcess) {
    SpeechApp speech;
    // A failing scenario is used because it leaves a report, whose file name must carry the same
    // id as the events.
    speech.scenario({{"mode", "no-speech"}});
    TranscriptionRequest request = request_for(two_track_recording(media_folder()));
    request.job_id.reset();
    auto result = transcribe_local_media(speech.app, request, speech.catalogue);
    ASSERT_FALSE(result);
    // The transcription runs inside this process, so getpid() here gives the number it used:
    // process 4242 would give "legacy-4242".
    const std::string legacy = "legacy-" + std::to_string(::getpid());
    for (const base::Json& event : speech.events(kTranscriptionProgressEvent)) EXPECT_EQ(event["jobId"], legacy);
    EXPECT_TRUE(fs::exists(speech.cache() / "transcription-diagnostics" / ("transcription-diagnostic-" + legacy + ".txt")));
}

TEST(LocalTranscription, TheDiagnosticReportIsExportedIntoTheProjectsExports) {
    SpeechApp speech;
    speech.scenario({{"mode", "model-failure"}});
    // The run has to fail, because the report exported below is left by a failed run.
    ASSERT_FALSE(transcribe_local_media(speech.app, request_for(two_track_recording(media_folder()), "run-7"), speech.catalogue));

    const fs::path project = speech.root / "Projects" / "Interview";
    // Only the project folder is made here; its exports folder has to come from the export.
    fs::create_directories(project);
    auto exported = export_transcription_diagnostics(speech.app, "run-7", project.string());
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(*exported, (project / "exports" / "transcription-diagnostic-run-7.txt").string());
    const std::string report = read_file(*exported);
    // The export is an exact copy, so paths are already redacted in the cached report and not on
    // the way out.
    EXPECT_EQ(report, read_file(speech.cache() / "transcription-diagnostics" / "transcription-diagnostic-run-7.txt"));
    EXPECT_NE(report.find("error: failed to initialize whisper context"), std::string::npos) << report;
    EXPECT_NE(report.find("loading model from [path]"), std::string::npos) << report;

    // The two refusals have different texts: an id containing a path is rejected as a request,
    // while "run-8" is well formed but no run left a report under it.
    auto invalid = export_transcription_diagnostics(speech.app, "../run-7", project.string());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Invalid diagnostic request.");
    auto gone = export_transcription_diagnostics(speech.app, "run-8", project.string());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), kDiagnosticGoneText);
}

// The report goes into the project's own exports folder only: a link put there is refused and
// nothing is written where it leads.
TEST(LocalTranscription, TheDiagnosticReportIsNotWrittenThroughALinkAtExports) {
    SpeechApp speech;
    speech.scenario({{"mode", "model-failure"}});
    ASSERT_FALSE(transcribe_local_media(speech.app, request_for(two_track_recording(media_folder()), "run-9"), speech.catalogue));
    const fs::path project = speech.root / "Projects" / "Interview";
    const fs::path elsewhere = speech.root / "elsewhere";
    fs::create_directories(project);
    fs::create_directories(elsewhere);
    // The link takes the place of the exports folder before the export, and its target exists, so
    // a plain write through it would succeed and leave a file in elsewhere.
    fs::create_directory_symlink(elsewhere, project / "exports");

    auto exported = export_transcription_diagnostics(speech.app, "run-9", project.string());
    ASSERT_FALSE(exported);
    // This text shows that a file operation was refused, which tells the error apart from an
    // invalid id or a missing report.
    EXPECT_NE(exported.error().find("(os error"), std::string::npos) << exported.error();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace media
