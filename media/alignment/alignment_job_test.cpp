/*
 * Checks the alignment job from window arithmetic and request reading up to whole runs. The whole
 * runs use a temporary app whose speech tool is a scripted fake: a test sets a scenario, calls
 * align, then looks at the response, the recorded tool calls, the progress events and the files in
 * the job folder. Tests that align twice rely on the folder of the first run still being there,
 * because reuse between runs is what they examine. Time limits and polling are shortened so that
 * waiting paths finish quickly.
 */
#include "media/alignment/alignment_job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "media/models/speech_models.hpp"
#include "media/transcription/speech_test_fixture.hpp"

namespace media {
namespace {

using testing::SpeechApp;
using testing::media_folder;
using testing::two_track_recording;
using testing_support::read_file;
using testing_support::write_file;
namespace fs = std::filesystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(AlignmentWindows, RangesArePaddedSortedAndMergedWhereTheyTouch) {
    struct Case {
        const char* name;
        std::vector<TimeSpan> ranges;
        std::vector<TimeSpan> windows;
    };
    // Expected values follow from 0.75 s of padding on both sides. A gap of 0.5 s is less than the
    // 1.5 s that padding covers, so the ranges join; a gap of 2 s leaves 20.75 to 21.25 uncovered.
    // In the dropped group only 40-41 survives, as 39.25-41.75.
    const std::vector<Case> cases = {
        {"a gap of half a second joins", {{10, 20}, {20.5, 30}}, {{9.25, 30.75}}},
        {"a gap of two seconds does not", {{10, 20}, {22, 30}}, {{9.25, 20.75}, {21.25, 30.75}}},
        {"the order given does not matter", {{22, 30}, {10, 20}}, {{9.25, 20.75}, {21.25, 30.75}}},
        {"a start near zero is held at zero", {{0.3, 2}}, {{0, 2.75}}},
        {"a range inside another keeps the longer end", {{10, 30}, {12, 14}}, {{9.25, 30.75}}},
        {"empty, reversed and non-finite ranges are dropped",
         {{5, 5}, {8, 7}, {kNaN, 3}, {1, kInfinity}, {40, 41}},
         {{39.25, 41.75}}},
        {"nothing usable", {{3, 3}}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(alignment_windows(test.ranges), test.windows);
    }
}

TEST(AlignmentRequest, IsReadAsAnObjectOrAnArray) {
    // Mixes both range forms in one list and adds the unknown keys "key" and "extra", which must
    // be ignored and not refused.
    auto object = read_alignment_request(base::Json::parse(
        R"({"sourcePath":"/a.mov","audioStream":1,"language":"en","model":"large-v3-turbo",
            "ranges":[{"start":1,"end":2.5,"key":"p1"},[3,4]],"extra":true})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->source_path, "/a.mov");
    ASSERT_EQ(object->ranges.size(), 2u);
    EXPECT_EQ(object->ranges[0].end, 2.5);
    EXPECT_EQ(object->ranges[1].start, 3);

    // An empty list of ranges is valid at this stage; the refusal for having no usable passage
    // comes later, when the job is opened.
    auto array = read_alignment_request(base::Json::parse(R"(["/a.mov",1,"en","large-v3",[]])"));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->model, "large-v3");

    struct Case {
        const char* json;
        const char* error;
    };
    const Case failures[] = {
        {R"({"sourcePath":"/a.mov","audioStream":1,"language":"en","model":"m"})", "missing field `ranges`"},
        {R"(["/a.mov",1,"en","m"])", "invalid length 4, expected struct AlignmentRequest with 5 elements"},
        {R"({"sourcePath":"/a.mov","audioStream":1,"language":"en","model":"m","ranges":[{"start":1}]})",
         "missing field `end`"},
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.json);
        auto read = read_alignment_request(base::Json::parse(failure.json));
        ASSERT_FALSE(read);
        // Looks for the sentence inside the error and not for equality, so text around it may
        // differ.
        EXPECT_NE(read.error().find(failure.error), std::string::npos) << read.error();
    }
}

// Holds a fresh app, a recording and short timing for one test. GoogleTest builds a new fixture
// object per test, so recorded calls and progress events belong to the running test alone.
class AlignmentJob : public ::testing::Test {
protected:
    AlignmentRequest request(std::vector<TimeSpan> ranges) const {
        // Stream 2 is a usable audio track of the fixture recording, while stream 0 is not audio;
        // a later test uses 0 to get the refusal.
        return AlignmentRequest{recording.string(), 2, "en", "test-model", std::move(ranges)};
    }
    base::Result<AlignmentResponse> align(const AlignmentRequest& job) {
        return align_local_audio_blocking(speech.app, job, speech.catalogue, timing);
    }
    fs::path jobs() const { return speech.cache() / "alignment-jobs"; }
    fs::path only_job_folder() const {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The iterator below takes the first entry, which is the right
        // one only when the count is 1.
        EXPECT_EQ(std::distance(fs::directory_iterator(jobs()), fs::directory_iterator()), 1);
        return fs::directory_iterator(jobs())->path();
    }
    /** Names of the windows' audio files that one stand-in run was given. */
    static std::vector<std::string> inputs_of(const std::vector<std::string>& call) {
        std::vector<std::string> names;
        // The first ten arguments are the fixed options, the model path and the language; the
        // audio files start at index 10. A new option in run_speech_tool moves this number.
        for (std::size_t i = 10; i < call.size(); ++i) names.push_back(fs::path(call[i]).filename().string());
        return names;
    }
    std::vector<std::pair<double, std::string>> progress() const {
        std::vector<std::pair<double, std::string>> seen;
        for (const base::Json& event : speech.events(kAlignmentProgressEvent)) {
            seen.emplace_back(event["percent"].get<double>(), event["stage"].get<std::string>());
        }
        return seen;
    }

    SpeechApp speech;
    fs::path recording = two_track_recording(media_folder(), 30);
    // Looking every 20 ms keeps the tests short. The time limit stays at the real eight hours
    // unless a test lowers it.
    AlignmentTiming timing{std::chrono::milliseconds(20), std::chrono::seconds(28'800)};
    // Out of order on purpose, so the runs also show that windows are numbered by time: 2-4
    // becomes window 0, 10-12 window 1 and 20-22 window 2.
    const std::vector<TimeSpan> three = {{20, 22}, {2, 4}, {10, 12}};
};

TEST_F(AlignmentJob, ThreeRangesAreAlignedInOneSpeechToolRun) {
    auto response = align(request(three));
    ASSERT_TRUE(response) << response.error();

    const auto calls = speech.calls();
    ASSERT_EQ(calls.size(), 1u);
    const fs::path folder = only_job_folder();
    // Compares the ten leading arguments as a whole, so a changed, added or moved option fails
    // here before the file names are looked at.
    EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].begin() + 10),
              (std::vector<std::string>{"-ng", "-t", "4", "-m", speech.model_path.string(), "-oj", "-ojf", "-np", "-l", "en"}));
    EXPECT_EQ(inputs_of(calls[0]), (std::vector<std::string>{"alignment-0.wav", "alignment-1.wav", "alignment-2.wav"}));
    // SHA-256 has 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(folder.filename().string().size(), 64u);

    // Each window's words lie inside the window, on the recording's time line, in order.
    const std::vector<TimeSpan> windows = {{1.25, 4.75}, {9.25, 12.75}, {19.25, 22.75}};
    ASSERT_FALSE(response->words.empty());
    std::array<int, 3> per_window{};
    for (std::size_t i = 0; i < response->words.size(); ++i) {
        const AlignmentWord& word = response->words[i];
        if (i > 0) {
            EXPECT_LE(response->words[i - 1].start, word.start);
        }
        int inside = -1;
        for (int w = 0; w < 3; ++w) {
            // Both ends of the word must lie in the same window. Times left relative to the
            // window's start, such as 0.2 s, would fit none of the three and fail the assertion
            // below.
            if (word.start >= windows[w].start && word.end <= windows[w].end) inside = w;
        }
        ASSERT_GE(inside, 0) << word.text << " at " << word.start;
        ++per_window[inside];
    }
    // The stand-in says a word every 600 ms from 200 ms into each 3.5 s window.
    EXPECT_EQ(per_window, (std::array<int, 3>{5, 5, 5}));
    // The first window starts at 2 - 0.75 = 1.25 s and its first word 0.2 s later, giving 1.45 s.
    // The tolerance allows for rounding in the addition.
    EXPECT_NEAR(response->words.front().start, 1.45, 1e-9);
    EXPECT_EQ(response->words.front().text, "so");
    EXPECT_EQ(response->words[3].text, "the,");

    const std::string json = base::dump_compact(to_json(*response));
    // Finding the text at position 0 means the JSON begins with it, which fixes the order of the
    // keys as well as their values.
    EXPECT_EQ(json.rfind(R"({"version":"whisper-token-v1","sourcePath":")" + recording.string() +
                             R"(","audioStream":2,"language":"en","model":"test-model","words":[{"text":"so",)", 0),
              0u) << json;
    EXPECT_FALSE(response->created_at.empty());
    EXPECT_EQ(response->created_at.find_first_not_of("0123456789"), std::string::npos);

    const std::string manifest = read_file(folder / "job.json");
    EXPECT_EQ(manifest.rfind("{\n  \"algorithmVersion\": \"whisper-token-v1\",\n  \"sourcePath\": ", 0), 0u) << manifest;
    // The manifest ends with its closing brace and no line break after it.
    EXPECT_NE(manifest.back(), '\n');
    const base::Json parsed = base::Json::parse(manifest);
    EXPECT_EQ(parsed["sourceBytes"], fs::file_size(recording));
    ASSERT_EQ(parsed["windows"].size(), 3u);
    EXPECT_EQ(parsed["windows"][1]["start"], 9.25);
    EXPECT_EQ(parsed["windows"][1]["outputPath"], (folder / "alignment-1.wav.json").string());

    const auto events = progress();
    // How many events lie between the first two and the last depends on when the reports are
    // noticed, so just the ends are compared exactly.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (std::pair<double, std::string>{5.0, "Preparing audio"}));
    EXPECT_EQ(events[1], (std::pair<double, std::string>{15.0, "Checking passage timing 1/3"}));
    EXPECT_EQ(events.back(), (std::pair<double, std::string>{100.0, "Preparing precise cuts"}));
    // Strictly rising percentages also rule out a repeated event for the same count of finished
    // windows.
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1].first, events[i].first);
}

// The stand-in's timeline gives each window what a speech tool hears in it: the words of
// the recording inside the window, timed from the window's start.
TEST_F(AlignmentJob, TheStandInsTimelineComesBackOnTheRecordingsTimeLine) {
    // Times here are milliseconds of the recording. The windows are 1.25-4.75 and 9.25-12.75, so
    // the word at 6000 lies in neither and must be absent, while "five" ends at 12.7, just inside
    // the second. "One" at 1500 is 0.25 s into its window and must come back as 1.5 s. The leading
    // spaces are expected to be gone.
    speech.scenario({{"timeline", base::Json::array({
        base::Json::array({{{"text", " One"}, {"from", 1500}, {"to", 1900}}, {{"text", " two"}, {"from", 3000}, {"to", 3400}}}),
        base::Json::array({{{"text", " unheard"}, {"from", 6000}, {"to", 6400}}}),
        base::Json::array({{{"text", " four"}, {"from", 10000}, {"to", 10400}}, {{"text", " five"}, {"from", 12600}, {"to", 12700}}}),
    })}});
    auto response = align(request({{2, 4}, {10, 12}}));
    ASSERT_TRUE(response) << response.error();
    std::vector<std::tuple<std::string, double, double>> words;
    for (const AlignmentWord& word : response->words) words.emplace_back(word.text, word.start, word.end);
    ASSERT_EQ(words.size(), 4u);
    const std::vector<std::tuple<std::string, double, double>> expected = {
        {"One", 1.5, 1.9}, {"two", 3.0, 3.4}, {"four", 10.0, 10.4}, {"five", 12.6, 12.7}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::get<0>(words[i]), std::get<0>(expected[i]));
        EXPECT_NEAR(std::get<1>(words[i]), std::get<1>(expected[i]), 1e-9);
        EXPECT_NEAR(std::get<2>(words[i]), std::get<2>(expected[i]), 1e-9);
    }
}

TEST_F(AlignmentJob, TheSameRequestAgainReusesEveryWindowAndRunsNoTool) {
    ASSERT_TRUE(align(request(three)));
    const fs::path folder = only_job_folder();
    const auto audio_written = fs::last_write_time(folder / "alignment-0.wav");
    const auto first_events = speech.events(kAlignmentProgressEvent).size();

    // The same ranges in another order give the same sorted windows, hence the same key and
    // folder.
    auto again = align(request({{10, 12}, {2, 4}, {20, 22}}));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(speech.calls().size(), 1u);
    EXPECT_EQ(only_job_folder(), folder);
    // An unchanged write time shows that the audio was not cut again, which the count of speech
    // tool calls alone would not reveal.
    EXPECT_EQ(fs::last_write_time(folder / "alignment-0.wav"), audio_written);

    const auto events = progress();
    // Progress gathers over both runs, so the events of the first are cut off. With all three
    // windows done at once the second run sends 3/3 * 80 + 15 = 95 directly, and the text stays at
    // 3/3.
    const std::vector<std::pair<double, std::string>> second(events.begin() + static_cast<long>(first_events), events.end());
    EXPECT_EQ(second, (std::vector<std::pair<double, std::string>>{
                          {5.0, "Preparing audio"}, {95.0, "Checking passage timing 3/3"}, {100.0, "Preparing precise cuts"}}));

    // A changed set of passages is another job with a folder of its own.
    ASSERT_TRUE(align(request({{2, 4}, {10, 12}, {25, 27}})));
    EXPECT_EQ(speech.calls().size(), 2u);
    // Two of these windows equal earlier ones, yet all three are given to the tool: reports are
    // reused within one job folder and not between folders.
    EXPECT_EQ(inputs_of(speech.calls()[1]).size(), 3u);
    EXPECT_EQ(std::distance(fs::directory_iterator(jobs()), fs::directory_iterator()), 2);
}

TEST_F(AlignmentJob, AReportThatNeverAppearsIsNamedAndTheRetryRunsOnlyThatWindow) {
    // The tool ends successfully but leaves out one report, so the failure must come from the
    // merge and not from the tool's exit. File numbers start at 0 and the message counts from 1,
    // so alignment-1.wav is named as 2/3.
    speech.scenario({{"reports", {{"alignment-1.wav", "never"}}}});
    auto failed = align(request(three));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Passage timing 2/3 could not be read (missing result file: No such file or directory (os error 2)). "
              "The completed job was kept for retry.");

    speech.scenario({{"mode", "success"}});
    auto retried = align(request(three));
    ASSERT_TRUE(retried) << retried.error();
    const auto calls = speech.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Windows 0 and 2 kept their reports from the failed run, so the second run is given just the
    // missing one.
    EXPECT_EQ(inputs_of(calls[1]), (std::vector<std::string>{"alignment-1.wav"}));
    // Five words for each of three windows, whether their reports come from the first run or the
    // second.
    EXPECT_EQ(retried->words.size(), 15u);
}

TEST_F(AlignmentJob, ReportsWrittenLateOrInTwoHalvesAreWaitedFor) {
    // A delay of 400 ms spans many looks at 20 ms, so the job is sure to meet the missing and the
    // half-written report before they are complete.
    speech.scenario({{"reports", {{"alignment-1.wav", "half"}, {"alignment-2.wav", "late"}}}, {"reportDelayMs", 400}});
    auto response = align(request(three));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->words.size(), 15u);

    // Window 0 is done at once; window 1 stays half written for a while; window 2 comes last.
    const auto events = progress();
    EXPECT_EQ(events.front(), (std::pair<double, std::string>{5.0, "Preparing audio"}));
    EXPECT_EQ(events.back(), (std::pair<double, std::string>{100.0, "Preparing precise cuts"}));
    const auto found = std::find(events.begin(), events.end(),
                                 std::pair<double, std::string>{41.666666666666664, "Checking passage timing 2/3"});
    EXPECT_NE(found, events.end());
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::pair<double, std::string>{68.33333333333333, "Checking passage timing 3/3"}),
              events.end());
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1].first, events[i].first);
    const base::Json manifest = base::Json::parse(read_file(only_job_folder() / "job.json"));
    EXPECT_EQ(manifest["windows"][1]["complete"], true);
    // All five words show that the half-written report was not taken as finished with a smaller
    // count.
    EXPECT_EQ(manifest["windows"][1]["wordCount"], 5);
}

TEST_F(AlignmentJob, ARunPastTheTimeLimitIsStoppedAndItsFinishedWindowsAreKept) {
    timing.time_limit = std::chrono::seconds(1);
    // The control file is not created, so the fake tool waits after its first window until the
    // limit of one second ends the run.
    speech.scenario({{"controlFile", (speech.root / "never").string()}, {"waitBeforeInput", 1}});
    auto stopped = align(request(three));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(),
              "Selected passages took longer than eight hours to align and were stopped. Try the standard timing mode.");
    const base::Json manifest = base::Json::parse(read_file(only_job_folder() / "job.json"));
    EXPECT_EQ(manifest["windows"][0]["complete"], true);
    EXPECT_EQ(manifest["windows"][1]["complete"], false);

    speech.scenario({{"mode", "success"}});
    ASSERT_TRUE(align(request(three)));
    // Call 0 is the stopped run. The new one skips window 0, whose report was written before the
    // tool was killed.
    EXPECT_EQ(inputs_of(speech.calls()[1]), (std::vector<std::string>{"alignment-1.wav", "alignment-2.wav"}));
}

TEST_F(AlignmentJob, FailuresOfTheToolsEndTheJobWithTheirSentence) {
    speech.scenario({{"mode", "exit"}, {"exitCode", 10}});
    auto failed = align(request(three));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Local word alignment could not finish. The completed windows were retained for diagnosis.");
    EXPECT_TRUE(fs::exists(only_job_folder() / "job.json"));

    // A converter that fails on the third of four windows.
    SpeechApp other;
    fs::remove(other.tools / "ffmpeg");
    write_file(other.tools / "ffmpeg",
               "#!/bin/sh\ncase \"$*\" in *alignment-2.wav*) exit 1;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    fs::permissions(other.tools / "ffmpeg", fs::perms::owner_all);
    // Ranges 3 s apart leave 1.5 s between padded windows, 1.25-3.75 and 5.25-7.75 for the first
    // two, so the four stay separate.
    auto broken = align_local_audio_blocking(other.app, request({{2, 3}, {6, 7}, {10, 11}, {14, 15}}), other.catalogue, timing);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Could not prepare this recording for precise cuts.");
    const fs::path folder = fs::directory_iterator(other.cache() / "alignment-jobs")->path();
    // Three entries and not four: the failing window is listed before its cut is tried, and the
    // loop ends before the fourth.
    EXPECT_EQ(base::Json::parse(read_file(folder / "job.json"))["windows"].size(), 3u);
    EXPECT_TRUE(fs::exists(folder / "alignment-0.wav"));
    EXPECT_TRUE(fs::exists(folder / "alignment-1.wav"));
    EXPECT_TRUE(other.calls().empty());
}

TEST_F(AlignmentJob, ProblemsBeforeAnyWorkAreExplainedPlainly) {
    struct Case {
        const char* name;
        AlignmentRequest job;
        const char* remove_tool;
        std::string error;
        // Whether a job.json is expected. It tells how far the job came: the manifest is first
        // saved after the audio step, so of these cases only the missing speech tool leaves one.
        bool manifest;
    };
    const std::vector<Case> cases = {
        {"a recording that is gone", {(media_folder() / "gone.mkv").string(), 2, "en", "test-model", three}, nullptr,
         "The recording could not be found. Choose it again before checking cut timing.", false},
        {"a model that was never downloaded", {recording.string(), 2, "en", "absent-model", three}, nullptr,
         std::string(kModelNotInstalledText), false},
        {"a track that is not audio", {recording.string(), 0, "en", "test-model", three}, nullptr,
         "The selected audio track is no longer available.", false},
        {"no usable passage", {recording.string(), 2, "en", "test-model", {{4, 4}, {kNaN, 1}}}, nullptr,
         "This version has no usable passages to check for word timing.", false},
        {"no ffmpeg", request(three), "ffmpeg", "Local transcription is not bundled correctly: missing ffmpeg. Reinstall Orvane.",
         false},
        {"no speech tool", request(three), "whisper-cli",
         "Local transcription is not bundled correctly: missing whisper-cli. Reinstall Orvane.", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new app per case, so a removed tool or a job folder from one case cannot affect the
        // next.
        SpeechApp fresh;
        if (test.remove_tool) fs::remove(fresh.tools / test.remove_tool);
        auto result = align_local_audio_blocking(fresh.app, test.job, fresh.catalogue, timing);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), test.error);
        bool written = false;
        // The folder may exist without a manifest, as when ffmpeg is missing, so the file is
        // looked for and not the folder.
        if (fs::exists(fresh.cache() / "alignment-jobs")) {
            for (const auto& folder : fs::directory_iterator(fresh.cache() / "alignment-jobs")) {
                written |= fs::exists(folder.path() / "job.json");
            }
        }
        EXPECT_EQ(written, test.manifest);
    }
}

TEST_F(AlignmentJob, ATouchedRecordingIsANewJob) {
    // Works on a copy, because the test changes the file's modification time and the fixture's
    // recording should keep its own.
    const fs::path copy = speech.root / "copy.mkv";
    fs::copy_file(recording, copy);
    AlignmentRequest job = request(three);
    job.source_path = copy.string();
    ASSERT_TRUE(align(job));
    // Content, size and path stay the same; the modification time alone must lead to a new job and
    // a second tool run.
    const struct utimbuf later {2'000'000'000, 2'000'000'000};
    ASSERT_EQ(::utime(copy.c_str(), &later), 0);
    ASSERT_TRUE(align(job));
    EXPECT_EQ(speech.calls().size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(jobs()), fs::directory_iterator()), 2);
    // Equal input gives an equal key, and one second of difference in the modification time is
    // enough for another. The size and times are made up, since the function only hashes what it
    // is given and does not look at the file.
    EXPECT_EQ(alignment_job_key(job, 10, 20, {{1, 2}}), alignment_job_key(job, 10, 20, {{1, 2}}));
    EXPECT_NE(alignment_job_key(job, 10, 20, {{1, 2}}), alignment_job_key(job, 10, 21, {{1, 2}}));
}

}  // namespace
}  // namespace media
