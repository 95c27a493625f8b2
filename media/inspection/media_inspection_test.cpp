#include "media/inspection/media_inspection.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/process/child_process.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

namespace fs = std::filesystem;
using base::Json;
using testing_support::TempFolder;

// ---- the prober's report turned into the record ---------------------------------------

Json audio(std::uint64_t index, std::optional<std::uint64_t> channels, bool is_default, std::string label) {
    // Spells out the keys by hand instead of calling to_json, so a renamed key or a dropped null
    // shows up as a difference.
    return Json{{"index", index},
                {"label", label},
                {"isDefault", is_default},
                {"channels", channels ? Json(*channels) : Json(nullptr)}};
}

// Compares whole arrays, so order, labels, default markers and null channel counts are all checked
// at once.
TEST(ProbeReport, AudioTracksAreListedInStreamOrderWithTheirLabels) {
    struct Case {
        const char* name;
        const char* report;
        Json audio_streams;
        // Empty means the report has no video stream, and `sourceMedia` must then be null.
        std::optional<std::uint64_t> audio_channels;  // of sourceMedia, when there is video
    };
    // In the case of odd numbers, the index 1.0 and the index "3" both read as 0, which gives two
    // tracks with the same label, and the stream typed "Audio" is left out. In the last case a
    // `disposition` of 5 is no object, so looking up its marker finds nothing instead of failing.
    const Case cases[] = {
        {"video at 0, two stereo tracks at 1 and 2, the second default",
         R"({"streams":[{"index":0,"codec_type":"video","width":1280,"height":720,"avg_frame_rate":"25/1"},
                        {"index":1,"codec_type":"audio","channels":2,"disposition":{"default":0}},
                        {"index":2,"codec_type":"audio","channels":2,"disposition":{"default":1}}]})",
         Json::array({audio(1, 2, false, "Audio track 2 \u00b7 2 channels"),
                      audio(2, 2, true, "Audio track 3 \u00b7 2 channels")}),
         2},
        {"mono first track gives a mono source",
         R"({"streams":[{"index":0,"codec_type":"video"},{"index":1,"codec_type":"audio","channels":1},
                        {"index":2,"codec_type":"audio","channels":2}]})",
         Json::array({audio(1, 1, false, "Audio track 2 \u00b7 1 channels"),
                      audio(2, 2, false, "Audio track 3 \u00b7 2 channels")}),
         1},
        {"a track without a channel count has no suffix and counts as stereo",
         R"({"streams":[{"index":0,"codec_type":"audio"},{"index":1,"codec_type":"video"}]})",
         Json::array({audio(0, std::nullopt, false, "Audio track 1")}), 2},
        {"numbers that are not non-negative integers count as missing",
         R"({"streams":[{"index":1.0,"codec_type":"audio","channels":-2,"disposition":{"default":1.0}},
                        {"index":"3","codec_type":"audio","channels":2.5,"disposition":{"default":true}},
                        {"index":4,"codec_type":"Audio","channels":2}]})",
         Json::array({audio(0, std::nullopt, false, "Audio track 1"), audio(0, std::nullopt, false, "Audio track 1")}),
         std::nullopt},
        {"a default marker other than 1 is not the default",
         R"({"streams":[{"index":0,"codec_type":"audio","channels":6,"disposition":{"default":2}},
                        {"index":1,"codec_type":"audio","channels":6,"disposition":5}]})",
         Json::array({audio(0, 6, false, "Audio track 1 \u00b7 6 channels"),
                      audio(1, 6, false, "Audio track 2 \u00b7 6 channels")}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is only text to this function, so no such file needs to exist.
        auto inspection = read_probe_report("/media/take.mov", c.report);
        // ASSERT leaves the test function at once, which keeps the lines below from reading the
        // value of a failed result; the remaining cases are then not run.
        ASSERT_TRUE(inspection) << inspection.error();
        Json result = to_json(*inspection);
        EXPECT_EQ(result["audioStreams"], c.audio_streams);
        if (c.audio_channels) {
            EXPECT_EQ(result["sourceMedia"]["audioChannels"], *c.audio_channels);
        } else {
            EXPECT_TRUE(result["sourceMedia"].is_null());
        }
    }
}

// Every report here has an audio stream, since without one the inspection would be refused before
// the picture is read.
TEST(ProbeReport, PictureAndDurationFallBackToTheirDefaults) {
    struct Case {
        const char* name;
        const char* report;
        double duration;
        // Kept apart from `fps`, because a rate of 25 can be either measured or the fallback; the
        // table has both.
        bool frame_rate_detected;
        double fps;
        std::uint64_t width;
        std::uint64_t height;
    };
    // The size 0 by 0 shows that a reported zero is kept, while the text "1280" and the fraction
    // 720.5 give way to 1920 and 1080. In the last case the 64 by 64 still comes first and wins
    // over the full video after it; its rate of 0/0 leaves 25 as the undetected fallback.
    const Case cases[] = {
        {"complete", R"({"format":{"duration":"10.010000"},"streams":[
            {"index":0,"codec_type":"video","width":1280,"height":720,"avg_frame_rate":"30000/1001"},
            {"index":1,"codec_type":"audio","channels":2}]})",
         10.01, true, 30000.0 / 1001.0, 1280, 720},
        {"no size, rate 0/0, no duration", R"({"streams":[
            {"index":0,"codec_type":"video","avg_frame_rate":"0/0"},{"index":1,"codec_type":"audio"}]})",
         0, false, 25, 1920, 1080},
        {"size as text or fraction, rate not text, duration not a number",
         R"({"format":{"duration":"N/A"},"streams":[
            {"index":0,"codec_type":"video","width":"1280","height":720.5,"avg_frame_rate":25},
            {"index":1,"codec_type":"audio"}]})",
         0, false, 25, 1920, 1080},
        {"duration as a number rather than text", R"({"format":{"duration":12.5},"streams":[
            {"index":0,"codec_type":"video","width":0,"height":0,"avg_frame_rate":"25"},{"index":1,"codec_type":"audio"}]})",
         0, true, 25, 0, 0},
        {"a duration that overflows counts as none", R"({"format":{"duration":"1e999"},"streams":[
            {"index":0,"codec_type":"video","avg_frame_rate":"inf"},{"index":1,"codec_type":"audio"}]})",
         0, false, 25, 1920, 1080},
        {"the first video stream is the picture, an attached still counts", R"({"streams":[
            {"index":0,"codec_type":"audio"},
            {"index":1,"codec_type":"video","width":64,"height":64,"avg_frame_rate":"0/0","disposition":{"attached_pic":1}},
            {"index":2,"codec_type":"video","width":1920,"height":1080,"avg_frame_rate":"50/1"}]})",
         0, false, 25, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inspection = read_probe_report("/media/take.mov", c.report);
        ASSERT_TRUE(inspection) << inspection.error();
        EXPECT_TRUE(inspection->has_video);
        EXPECT_EQ(inspection->duration_seconds, c.duration);
        EXPECT_EQ(inspection->frame_rate_detected, c.frame_rate_detected);
        // The optional has to hold a value before the lines below may read through it.
        ASSERT_TRUE(inspection->source_media);
        // An exact comparison works because the table divides 30000.0 by 1001.0 just as frame_rate
        // does.
        EXPECT_EQ(inspection->source_media->fps, c.fps);
        EXPECT_EQ(inspection->source_media->width, c.width);
        EXPECT_EQ(inspection->source_media->height, c.height);
        // The source repeats the duration of the whole recording, not that of its video stream.
        EXPECT_EQ(inspection->source_media->duration_seconds, c.duration);
    }
}

// The count may come from the stream's own frame count or its own duration, but never from the
// duration of the whole recording.
TEST(ProbeReport, PicturesAreCountedFromTheVideoStreamWhereItTellsThem) {
    struct Case {
        const char* name;
        const char* video;  // the video stream's members after its index and type
        // Empty means the count is unknown and its key must be absent from the JSON.
        std::optional<std::uint64_t> frame_count;
    };
    // Without a frame count, 4.004 seconds at 30000/1001 make 120 pictures. The count "7.5e2" is
    // no whole number and there is no duration to fall back on, so nothing is left. The cover
    // picture has a usable rate and a count of 1, so only its attached_pic marker keeps it from
    // being counted.
    const Case cases[] = {
        {"the stream's frame count, its sound running 25 ms on",
         R"("avg_frame_rate":"25/1","duration":"30.000000","nb_frames":"750")", 750},
        {"the stream's duration where it has no frame count",
         R"("avg_frame_rate":"30000/1001","duration":"4.004000","nb_frames":"N/A")", 120},
        {"a count of 0 and no duration", R"("avg_frame_rate":"25/1","nb_frames":"0")", std::nullopt},
        {"a count that is no whole number", R"("avg_frame_rate":"25/1","nb_frames":"7.5e2")", std::nullopt},
        {"no usable rate", R"("avg_frame_rate":"0/0","duration":"30.000000","nb_frames":"750")", std::nullopt},
        {"an attached cover picture",
         R"("avg_frame_rate":"90000/1","nb_frames":"1","disposition":{"default":0,"attached_pic":1})", std::nullopt},
        {"neither count nor duration", R"("avg_frame_rate":"25/1")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording's duration is fixed at 30.025 seconds, longer than any stream duration in
        // the table. Used by mistake at 25 fps it would give 750.625, rounded to 751, and not the
        // expected 750.
        const std::string report = std::string(R"({"format":{"duration":"30.025000"},"streams":[{"index":0,"codec_type":"video",)") +
                                   c.video + R"(},{"index":1,"codec_type":"audio","channels":2}]})";
        auto inspection = read_probe_report("/media/take.mov", report);
        ASSERT_TRUE(inspection) << inspection.error();
        ASSERT_TRUE(inspection->source_media);
        EXPECT_EQ(inspection->source_media->frame_count, c.frame_count);
        EXPECT_EQ(inspection->source_media->duration_seconds, 30.025);
        const Json media = to_json(*inspection)["sourceMedia"];
        if (c.frame_count) {
            EXPECT_EQ(media["frameCount"], *c.frame_count);
        } else {
            // `media` is const, and operator[] on a const object must not be given a missing key,
            // so absence is asked with contains.
            EXPECT_FALSE(media.contains("frameCount"));
        }
    }
}

// Separates the two refusals: text that does not parse, and JSON that parses but lists no audio.
TEST(ProbeReport, RefusesReportsWithoutAudioOrThatAreNotJson) {
    struct Case {
        const char* report;
        std::string_view text;
    };
    // "{}" and "[]" are valid JSON, so they fail for lack of audio, as does a `streams` member
    // that is an object instead of an array. Empty text, a report cut off in the middle and one
    // behind a byte order mark must fail as invalid.
    const Case cases[] = {
        {R"({"streams":[{"index":0,"codec_type":"video","width":1280,"height":720}]})", kNoAudioText},
        {R"({"streams":{"index":0,"codec_type":"audio"}})", kNoAudioText},
        {"{}", kNoAudioText},
        {"[]", kNoAudioText},
        {"", kInvalidReportText},
        {"{\"streams\":[", kInvalidReportText},
        {"\xEF\xBB\xBF{}", kInvalidReportText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        auto inspection = read_probe_report("/media/take.mov", c.report);
        ASSERT_FALSE(inspection);
        EXPECT_EQ(inspection.error(), c.text);
    }
}

// The recording and its video source take the same name from the path, but fall back to different
// words when the path has none.
TEST(ProbeReport, NamesComeFromThePathsLastComponent) {
    const char* report = R"({"streams":[{"index":0,"codec_type":"video"},{"index":1,"codec_type":"audio"}]})";
    auto named = read_probe_report("/media/Interview take 2.mov", report);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->path, "/media/Interview take 2.mov");
    EXPECT_EQ(named->name, "Interview take 2.mov");
    EXPECT_EQ(named->source_media->name, "Interview take 2.mov");
    // "/" has no last component, which brings out both fallbacks.
    auto unnamed = read_probe_report("/", report);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "Recording");
    EXPECT_EQ(unnamed->source_media->name, "Source video");
}

// Runs valid_fps on the same texts, so the two functions cannot drift apart.
TEST(FrameRate, ReadsRatesAndRejectsUnusableOnes) {
    struct Case {
        std::optional<std::string> text;
        std::optional<double> rate;
    };
    // "-25/-1" would divide to 25 but is refused because both parts must be positive. "1/2/3" is
    // refused for its three numbers, whereas "25/x" is left with one. A leading space is not
    // skipped, though a leading plus sign is accepted.
    const Case cases[] = {
        {"30000/1001", 29.97002997002997},
        {"25/1", 25},
        {"25", 25},
        {"0/0", std::nullopt},
        {"25/0", std::nullopt},
        {"0", std::nullopt},
        {"-25/1", std::nullopt},
        {"-25/-1", std::nullopt},
        {"1/2/3", std::nullopt},
        {"25/x", 25},  // a piece that is not a number is left out before counting
        {" 25", std::nullopt},
        {"2,5", std::nullopt},
        {"+50/2", 25},
        {"2.5e1", 25},
        // Rates that overflow would reach the page as null.
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"1e308/1e-308", std::nullopt},
        {"1e308/1e3308", std::nullopt},  // and one that underflows to 0
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The missing text has no value to print, so the trace shows a placeholder for it.
        SCOPED_TRACE(c.text.value_or("(missing)"));
        // Compares the optionals themselves: an empty one equals only another empty one, and a
        // rate has to match exactly.
        EXPECT_EQ(frame_rate(c.text), c.rate);
        EXPECT_EQ(valid_fps(c.text), c.rate.has_value());
    }
}

// ---- the real prober on generated media -----------------------------------------------

/** A resource folder whose tools link to Debian's ffprobe and ffmpeg. */
fs::path make_resource_folder(const fs::path& root) {
    // The application's tool lookup expects ffprobe in this folder. The links stand for bundled
    // copies, so a test can take one away without touching the system's program.
    fs::path tools = root / "resources" / "whisper";
    fs::create_directories(tools);
    fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
    fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
    return root;
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function, so
// the caller goes on to its next recording.
void generate(const std::vector<std::string>& arguments) {
    base::ChildOptions options;
    options.program = "/usr/bin/ffmpeg";
    // -y overwrites without asking and -nostdin keeps ffmpeg from reading the terminal, so a run
    // cannot stall on a question.
    options.arguments = {"-v", "error", "-nostdin", "-y"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    auto outcome = base::run_child(options);
    ASSERT_TRUE(outcome) << outcome.error();
    // ffmpeg's own complaint is added to the failure, which otherwise would tell only that the run
    // did not succeed.
    ASSERT_TRUE(outcome->succeeded()) << outcome->standard_error;
}

// The recordings are made once and shared, as encoding them is slow next to the checks. Each test
// gets its own `root_` and resource folder, so what it removes or adds there does not reach the
// others; the shared recordings must stay unchanged.
class RealProber : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, which is why `media_` is static: no fixture
    // object exists yet.
    static void SetUpTestSuite() {
        media_ = new TempFolder();
        const fs::path& folder = media_->path();
        // 30000/1001 video with two stereo tracks, the second marked default.
        generate({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001:duration=1", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=660:duration=1", "-map", "0",
                  "-map", "1", "-map", "2", "-ac", "2", "-disposition:a:0", "0", "-disposition:a:1", "default",
                  "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", (folder / "two tracks.mkv").string()});
        // One channel, so that the label and the source's channel count can be told from the
        // stereo case.
        generate({"-f", "lavfi", "-i", "sine=duration=1", "-ac", "1", (folder / "voice.wav").string()});
        // Video only, the recording that must be refused for its missing sound.
        generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-preset",
                  "ultrafast", (folder / "silent.mkv").string()});
        // The sound is mapped first and the picture second, so the audio track has index 0
        // although there is a video stream. The single frame is marked attached_pic, as cover art
        // is.
        generate({"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i", "testsrc=size=64x48:duration=1",
                  "-frames:v", "1", "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v",
                  "attached_pic", (folder / "with cover.mp3").string()});
        // Ten 25 fps pictures whose sound runs 25 ms past the last.
        generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25,trim=end_frame=10", "-f", "lavfi", "-i",
                  "sine=duration=0.425", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le",
                  (folder / "sound runs on.mov").string()});
        // An existing regular file passes the path check, so this one reaches ffprobe and fails
        // there.
        testing_support::write_file(folder / "notes.txt", "not a recording\n");
    }
    static void TearDownTestSuite() {
        // A static pointer is not cleaned up with the fixture objects, so the folder is released
        // here by hand.
        delete media_;
        media_ = nullptr;
    }

    // Runs before each test and builds a fresh resource folder, so the test that removes the
    // ffprobe link spoils nothing for the next.
    void SetUp() override { app_.set_resource_folder(make_resource_folder(root_ / "app")); }

    // Gives the path of a shared recording without checking that it exists; some tests ask for a
    // missing one on purpose.
    static std::string media(const std::string& name) { return (media_->path() / name).string(); }

    static TempFolder* media_;
    TempFolder root_;
    // Must stay below `root_`: members are initialised in the order they are declared, and this
    // one uses the folder's path.
    testing_support::FakeAppHandle app_{root_ / "user"};
};

TempFolder* RealProber::media_ = nullptr;

// Compares the complete JSON of a real recording, so an extra or a missing key fails as well.
TEST_F(RealProber, FindsTheDefaultTrackAndTheVideoRate) {
    std::string path = media("two tracks.mkv");
    auto inspection = inspect_media(app_, path, kMainThreadProbeLimit);
    ASSERT_TRUE(inspection) << inspection.error();
    // The exact length depends on how the streams were encoded, so it is held to a range here and
    // then copied into the expected record.
    EXPECT_GT(inspection->duration_seconds, 0.9);
    EXPECT_LT(inspection->duration_seconds, 1.2);
    // There is no `frameCount` among the expected keys, so the comparison also checks that an
    // unknown count is left out and not written as null.
    Json expected = {
        {"path", path},
        {"name", "two tracks.mkv"},
        {"durationSeconds", inspection->duration_seconds},
        {"hasVideo", true},
        {"frameRateDetected", true},
        {"sourceMedia",
         {{"path", path},
          {"name", "two tracks.mkv"},
          {"durationSeconds", inspection->duration_seconds},
          {"width", 320},
          {"height", 240},
          {"fps", 29.97002997002997},
          {"audioChannels", 2}}},
        {"audioStreams",
         Json::array({audio(1, 2, false, "Audio track 2 \u00b7 2 channels"),
                      audio(2, 2, true, "Audio track 3 \u00b7 2 channels")})},
    };
    EXPECT_EQ(to_json(*inspection), expected);
}

// Ten pictures at 25 fps last 0.4 seconds and the sound 0.425, so the recording's duration goes
// past the last picture while the count stays at 10.
TEST_F(RealProber, CountsThePicturesWhereTheSoundRunsOn) {
    auto inspection = inspect_media(app_, media("sound runs on.mov"), std::nullopt);
    ASSERT_TRUE(inspection) << inspection.error();
    ASSERT_TRUE(inspection->source_media);
    // Shows that the duration follows the sound; if it ended with the pictures at 0.4, the count
    // below would prove little.
    EXPECT_GT(inspection->source_media->duration_seconds, 0.42);
    EXPECT_EQ(inspection->source_media->frame_count, 10u);
    // Matroska tells no count: the page counts the duration's whole frames instead.
    auto unknown = inspect_media(app_, media("two tracks.mkv"), std::nullopt);
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(unknown->source_media->frame_count, std::nullopt);
}

// Sets a recording with no video stream beside one whose only video stream is a still.
TEST_F(RealProber, AudioOnlyAndCoverPictureFiles) {
    auto voice = inspect_media(app_, media("voice.wav"), std::nullopt);
    ASSERT_TRUE(voice) << voice.error();
    EXPECT_FALSE(voice->has_video);
    EXPECT_FALSE(voice->frame_rate_detected);
    // Without a video stream there is no source at all, not one filled with defaults.
    EXPECT_FALSE(voice->source_media);
    EXPECT_EQ(to_json(*voice)["audioStreams"], Json::array({audio(0, 1, false, "Audio track 1 \u00b7 1 channels")}));
    EXPECT_EQ(voice->duration_seconds, 1.0);

    // A still picture in a video stream is the picture, though without a usable rate.
    auto covered = inspect_media(app_, media("with cover.mp3"), std::nullopt);
    ASSERT_TRUE(covered) << covered.error();
    EXPECT_TRUE(covered->has_video);
    EXPECT_FALSE(covered->frame_rate_detected);
    ASSERT_TRUE(covered->source_media);
    EXPECT_EQ(covered->source_media->width, 64u);
    // The fallback rate, as frame_rate_detected above is false.
    EXPECT_EQ(covered->source_media->fps, 25);
    // The generated tone is mono, and the source takes its channels from the first audio track.
    EXPECT_EQ(covered->source_media->audio_channels, 1);
    EXPECT_EQ(covered->source_media->frame_count, std::nullopt);
}

// Only the first two cases get as far as ffprobe; the others are turned away by the path check and
// share one text.
TEST_F(RealProber, RefusesWhatCannotBeTranscribed) {
    // A folder with a recording's name exists but is no regular file.
    fs::create_directories(root_ / "folder.mov");
    // The link itself exists but its target does not. The check follows links, so this counts as
    // not found.
    fs::create_symlink(media_->path() / "gone.wav", root_ / "dangling.wav");
    struct Case {
        std::string path;
        std::string_view text;
    };
    // The last path names an existing recording up to its NUL, so a check that stopped there would
    // accept it. The NUL is added as a counted string because one inside a plain literal would end
    // the text early.
    const Case cases[] = {
        {media("silent.mkv"), kNoAudioText},
        {media("notes.txt"), kNotReadableText},
        {(root_ / "folder.mov").string(), kRecordingNotFoundText},
        {media("moved away.wav"), kRecordingNotFoundText},
        {(root_ / "dangling.wav").string(), kRecordingNotFoundText},
        {"voice.wav", kRecordingNotFoundText},  // relative: never resolved against our working folder
        {"", kRecordingNotFoundText},
        {media("voice.wav") + std::string(1, '\0') + "x", kRecordingNotFoundText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto inspection = inspect_media(app_, c.path, kMainThreadProbeLimit);
        ASSERT_FALSE(inspection);
        EXPECT_EQ(inspection.error(), c.text);
    }
}

// Reading such a name as an option, a pattern or an address would fail or open something else, so
// a successful result with one track shows that the copied file was read.
TEST_F(RealProber, NamesThatLookLikeOptionsOrAddressesAreReadAsFiles) {
    for (const char* name : {"-i", "take #2?.wav", "concat:a|b.wav", "http:x.wav"}) {
        SCOPED_TRACE(name);
        fs::path folder = root_ / "odd";
        fs::create_directories(folder);
        // The name is joined with operator/ and never passes through a shell, so "#", "?" and "|"
        // reach the file system as they are.
        fs::copy_file(media("voice.wav"), folder / name, fs::copy_options::overwrite_existing);
        auto inspection = inspect_media(app_, (folder / name).string(), kMainThreadProbeLimit);
        ASSERT_TRUE(inspection) << inspection.error();
        // The name comes back as it was given, without the prefix that ffprobe is handed.
        EXPECT_EQ(inspection->name, name);
        EXPECT_EQ(inspection->audio_streams.size(), 1u);
    }
}

// Pins the order of the two checks in inspect_media: with both the tool and the recording missing,
// the recording is the one reported.
TEST_F(RealProber, MissingProberGivesTheLookupTextAfterThePathCheck) {
    // Removes the link only; the program it points to stays.
    fs::remove(root_ / "app" / "resources" / "whisper" / "ffprobe");
    auto missing_tool = inspect_media(app_, media("voice.wav"), kMainThreadProbeLimit);
    ASSERT_FALSE(missing_tool);
    EXPECT_EQ(missing_tool.error(), "Local transcription is not bundled correctly: missing ffprobe. Reinstall Orvane.");
    auto missing_file = inspect_media(app_, media("moved away.wav"), kMainThreadProbeLimit);
    ASSERT_FALSE(missing_file);
    EXPECT_EQ(missing_file.error(), kRecordingNotFoundText);
}

// ---- stand-in probers for what the real one does not do on demand -----------------------

fs::path stand_in(const fs::path& folder, const std::string& script, mode_t mode = 0755) {
    // Writes the script under the same name each time, so a later call in the same folder replaces
    // the earlier program.
    fs::path program = folder / "ffprobe";
    testing_support::write_file(program, "#!/bin/sh\n" + script);
    ::chmod(program.c_str(), mode);
    // The mode was set explicitly just before, because a file that is written anew keeps the mode
    // it had: after a case with 0644 the next script would not start.
    return program;
}

// Checks the command line as the child sees it, including the order of the arguments and the
// prefix before the path.
TEST(StandInProber, ReceivesExactlyTheArgumentsWithTheFilePrefix) {
    TempFolder folder;
    testing_support::write_file(folder / "take.wav", "x");
    fs::path recording = folder / "take.wav";
    // The script stores its arguments one per line in a file beside itself, found through $0,
    // because its standard output is needed for the report. It then prints the smallest report
    // that passes, one with a single audio track.
    fs::path program = stand_in(folder.path(),
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                "echo '{\"streams\":[{\"index\":0,\"codec_type\":\"audio\",\"channels\":2}]}'\n");
    auto inspection = inspect_media_with(program, recording.string(), std::nullopt);
    ASSERT_TRUE(inspection) << inspection.error();
    // One comparison covers everything: an argument that was added, split or moved changes the
    // text.
    EXPECT_EQ(testing_support::read_file(folder / "args"),
              "-v\nerror\n-show_entries\n"
              "format=duration:stream=index,codec_type,width,height,avg_frame_rate,duration,nb_frames,channels,"
              "disposition:stream_disposition=default,attached_pic\n-of\njson\nfile:" +
                  recording.string() + "\n");
}

// The recording only has to exist as a regular file, since no script opens it; whatever goes wrong
// comes from the program.
TEST(StandInProber, FailuresOfTheProberItself) {
    TempFolder folder;
    testing_support::write_file(folder / "take.wav", "x");
    std::string recording = (folder / "take.wav").string();
    struct Case {
        const char* name;
        std::string script;
        mode_t mode;
        // Without a limit the call waits until the script ends, so only the script that hangs is
        // given one.
        std::optional<std::chrono::milliseconds> limit;
        std::string text;
    };
    // The first script prints an acceptable report and then exits with 1, which shows that the
    // status outweighs the output. The script with mode 0644 cannot be executed, and its text
    // carries the system's error 13. In the last case exec turns the shell into the sleep, so the
    // process stopped after 200 milliseconds is the one that hangs, and no child of it is left
    // running.
    const Case cases[] = {
        {"exit status", "echo '{\"streams\":[{\"codec_type\":\"audio\"}]}'; exit 1\n", 0755, std::nullopt,
         std::string(kNotReadableText)},
        {"ended by a signal", "kill -9 $$\n", 0755, std::nullopt, std::string(kNotReadableText)},
        {"output not JSON", "echo 'Stream #0:0: Audio'\n", 0755, std::nullopt, std::string(kInvalidReportText)},
        {"cannot be started", "exit 0\n", 0644, std::nullopt,
         "Could not inspect this recording: Permission denied (os error 13)"},
        {"hangs past the limit", "exec sleep 30\n", 0755, std::chrono::milliseconds(200),
         "Could not inspect this recording: the media inspector took too long and was stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is rewritten for every case, script and mode together, so no case depends on
        // the one before it.
        fs::path program = stand_in(folder.path(), c.script, c.mode);
        auto inspection = inspect_media_with(program, recording, c.limit);
        ASSERT_FALSE(inspection);
        EXPECT_EQ(inspection.error(), c.text);
    }
}

}  // namespace
}  // namespace media
