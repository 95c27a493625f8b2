// Renders of generated recordings with the real ffmpeg and ffprobe. The checks read the
// rendered files back with ffmpeg itself: every picture carries its source frame number as
// a 4×4 grid of black and white blocks, and the sound is a tone whose pitch changes every
// second, so each passage can be traced to the place it came from.

#include "media/render/story_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include <unistd.h>
#include <string>
#include <vector>

#include "base/process/child_process.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeAppHandle;
using testing_support::TempFolder;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
const fs::path kFfprobe = "/usr/bin/ffprobe";
constexpr double kSourceSeconds = 12;

std::string run_tool(const fs::path& program, std::vector<std::string> arguments) {
    base::ChildOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    auto outcome = base::run_child(options);
    if (!outcome) {
        ADD_FAILURE() << outcome.error();
        return {};
    }
    EXPECT_TRUE(outcome->succeeded()) << program << ": " << outcome->standard_error;
    return outcome->standard_output;
}

// The pitch of the source tone during second k of the recording.
double tone_hertz(int second) { return 300.0 + 100.0 * second; }

// Generated recordings are kept in the build tree and shared by every test process.
fs::path media_folder() {
    const fs::path folder = fs::path(ORVANE_BINARY_DIR) / "test-media" / "story-render-1";
    fs::create_directories(folder);
    return folder;
}

// A recording whose frames show their own number and whose first audio stream is the
// stepped tone. Further audio streams hold steady tones of 2000, 3000… Hz (stereo).
void make_source(const fs::path& path, const std::string& rate, int audio_streams) {
    const std::string seconds = std::to_string(static_cast<int>(kSourceSeconds));
    std::vector<std::string> arguments{
        "-v", "error", "-y", "-f", "lavfi", "-i",
        "color=black:s=320x180:r=" + rate + ":d=" + seconds +
            ",format=gray,geq=lum='if(mod(floor(N/pow(2\\,floor(X/80)+4*floor(Y/45)))\\,2)\\,235\\,16)'",
        "-f", "lavfi", "-i", "aevalsrc='sin(2*PI*(300+100*floor(t))*t)':s=48000:d=" + seconds};
    for (int extra = 1; extra < audio_streams; ++extra) {
        const std::string hertz = std::to_string(1000 * (extra + 1));
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "sine=frequency=" + hertz + ":sample_rate=48000:duration=" + seconds});
    }
    for (int input = 0; input <= audio_streams; ++input) {
        arguments.insert(arguments.end(), {"-map", std::to_string(input) + ":0"});
    }
    for (int extra = 1; extra < audio_streams; ++extra) {
        arguments.insert(arguments.end(), {"-ac:" + std::to_string(extra), "2"});
    }
    // Written under a name of its own and renamed, so test processes running at the same
    // time never read a half-written source.
    const fs::path partial = path.string() + "." + std::to_string(::getpid()) + ".mp4";
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
                                       "-c:a", "aac", "-t", seconds, partial.string()});
    run_tool(kFfmpeg, arguments);
    fs::rename(partial, path);
}

// The frame number drawn into every picture of `file`, in order.
std::vector<int> frame_numbers(const fs::path& file) {
    const std::string raw = run_tool(kFfmpeg, {"-v", "error", "-i", file.string(), "-map", "0:v:0", "-vf",
                                               "scale=4:4:flags=area,format=gray", "-f", "rawvideo", "-"});
    std::vector<int> numbers;
    for (std::size_t at = 0; at + 16 <= raw.size(); at += 16) {
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if (static_cast<unsigned char>(raw[at + bit]) > 128) number |= 1 << bit;
        }
        numbers.push_back(number);
    }
    return numbers;
}

// The first audio stream of `file` as mono 48 kHz samples.
std::vector<std::int16_t> sound_samples(const fs::path& file) {
    const std::string raw = run_tool(kFfmpeg, {"-v", "error", "-i", file.string(), "-map", "0:a:0", "-ac", "1", "-ar",
                                               "48000", "-f", "s16le", "-"});
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// The pitch between two times, from the rising zero crossings.
double pitch(const std::vector<std::int16_t>& samples, double from, double to) {
    const auto first = static_cast<std::size_t>(from * 48000);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * 48000));
    int crossings = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    }
    return crossings / (to - from);
}

struct StreamFacts {
    std::string text;  // ffprobe's flat report of the streams
    bool has(const std::string& line) const { return text.find(line + "\n") != std::string::npos; }
};

StreamFacts stream_facts(const fs::path& file) {
    return {run_tool(kFfprobe, {"-v", "error", "-show_entries",
                                "stream=codec_name,codec_type,pix_fmt,r_frame_rate,sample_rate,channels", "-of",
                                "flat", file.string()})};
}

// Names in `folder`, to show that nothing was left behind.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
    return names;
}

// Generated sources shared by the whole suite, and a resource folder with the tools.
class StoryRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new TempFolder();
        const fs::path tools = shared_->path() / "resources" / "resources" / "whisper";
        fs::create_directories(tools);
        fs::create_symlink(kFfmpeg, tools / "ffmpeg");
        fs::create_symlink(kFfprobe, tools / "ffprobe");
        const std::pair<const char*, int> sources[] = {{"25", 1}, {"30000/1001", 1}, {"24", 1}};
        for (const auto& [rate, streams] : sources) {
            if (!fs::exists(source(rate))) make_source(source(rate), rate, streams);
        }
        if (!fs::exists(source("multi"))) make_source(source("multi"), "25", 3);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    static fs::path source(const std::string& name) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '-');
        return media_folder() / ("source-" + file + ".mp4");
    }

    StoryRender() : app_(work_.path()) { app_.set_resource_folder(shared_->path() / "resources"); }

    fs::path output_folder() const { return work_.path() / "out"; }

    // The events, checked to rise from the first stage to the end.
    void expect_progress(const char* first_stage, bool validating) {
        const auto events = app_.events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().first, "render-progress");
        EXPECT_EQ(base::dump_compact(events.front().second),
                  std::string("{\"percent\":1.0,\"stage\":\"") + first_stage + "\"}");
        std::size_t last_progress = events.size();
        if (validating) {
            EXPECT_EQ(base::dump_compact(events.back().second), "{\"percent\":99.0,\"stage\":\"Validating\u2026\"}");
            last_progress = events.size() - 1;
        }
        double previous = 0;
        for (std::size_t i = 1; i < last_progress; ++i) {
            const base::Json& payload = events[i].second;
            ASSERT_EQ(payload.size(), 1u) << base::dump_compact(payload);
            const double percent = payload.at("percent").get<double>();
            EXPECT_GE(percent, previous);
            EXPECT_LE(percent, 99.0);
            previous = percent;
        }
        EXPECT_GT(previous, 80.0) << "progress should cover the whole render";
    }

    static TempFolder* shared_;
    TempFolder work_;
    FakeAppHandle app_;
};

TempFolder* StoryRender::shared_ = nullptr;

struct FrameRange {
    int start;
    int end;
};

std::vector<RenderRange> ranges_at(const std::vector<FrameRange>& frames, double fps) {
    std::vector<RenderRange> ranges;
    for (const FrameRange& range : frames) ranges.push_back({range.start / fps, range.end / fps, range.start, range.end});
    return ranges;
}

TEST_F(StoryRender, VideoHoldsExactlyTheSourceFramesOfEachPassageInStoryOrder) {
    struct Case {
        const char* name;
        const char* rate;
        double fps;
        std::vector<FrameRange> frames;
        std::size_t per_batch;
    };
    const std::vector<FrameRange> shuffled{{255, 270}, {25, 26}, {100, 140}, {0, 12}, {280, 288}, {150, 180}};
    std::vector<FrameRange> reversed{{0, 12}, {25, 26}, {100, 140}, {150, 180}, {255, 270}, {280, 288}};
    std::reverse(reversed.begin(), reversed.end());
    const double ntsc = 30000.0 / 1001;
    const Case cases[] = {
        {"25 fps in one run", "25", 25, shuffled, 8},
        {"25 fps in segments of two", "25", 25, shuffled, 2},
        {"29.97 fps in one run", "30000/1001", ntsc, shuffled, 8},
        {"29.97 fps in segments of four", "30000/1001", ntsc, shuffled, 4},
        {"24 fps reversed in one run", "24", 24, reversed, 8},
        {"24 fps reversed in segments of three", "24", 24, reversed, 3},
        {"a long passage after a short one", "25", 25, {{290, 300}, {10, 260}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        FakeAppHandle app(work.path());
        app.set_resource_folder(shared_->path() / "resources");
        const fs::path destination = work.path() / "out" / "story.mp4";
        RenderRequest request{source(c.rate).string(), ranges_at(c.frames, c.fps), destination.string(), {}, c.fps};

        const auto rendered = render_video_blocking(app, request, RenderBatching{c.per_batch, 32});
        ASSERT_TRUE(rendered) << rendered.error();
        EXPECT_EQ(rendered->path, destination.string());
        EXPECT_EQ(names_in(destination.parent_path()), std::set<std::string>{"story.mp4"});

        std::vector<int> expected;
        double expected_seconds = 0;
        for (const FrameRange& range : c.frames) {
            for (int frame = range.start; frame < range.end; ++frame) expected.push_back(frame);
            expected_seconds += (range.end - range.start) / c.fps;
        }
        EXPECT_EQ(frame_numbers(destination), expected);
        EXPECT_NEAR(rendered->duration_seconds, expected_seconds, 1 / c.fps + 0.0214);
        // Joined segments keep every frame on the export rate's grid: the picture lasts
        // exactly its frames.
        const std::string picture_seconds = run_tool(
            kFfprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=duration", "-of",
                       "default=nw=1:nk=1", destination.string()});
        EXPECT_NEAR(std::stod(picture_seconds), expected_seconds, 0.0002);

        // Each passage of half a second or more sounds at the pitch of its source second.
        const auto samples = sound_samples(destination);
        double at = 0;
        for (const FrameRange& range : c.frames) {
            const double from = range.start / c.fps;
            const double to = range.end / c.fps;
            const int second = static_cast<int>(std::floor((from + to) / 2));
            const double inside_from = std::max(from, static_cast<double>(second)) + 0.05;
            const double inside_to = std::min(to, second + 1.0) - 0.05;
            if (inside_to - inside_from >= 0.3) {
                EXPECT_NEAR(pitch(samples, at + inside_from - from, at + inside_to - from), tone_hertz(second), 15)
                    << "passage from frame " << range.start;
            }
            at += to - from;
        }

        const StreamFacts facts = stream_facts(destination);
        EXPECT_TRUE(facts.has("streams.stream.0.codec_name=\"h264\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.0.pix_fmt=\"yuv420p\"")) << facts.text;
        EXPECT_TRUE(facts.has(std::string("streams.stream.0.r_frame_rate=\"") +
                              (c.fps == 25 ? "25/1" : c.fps == 24 ? "24/1" : "30000/1001") + "\""))
            << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.1.codec_name=\"aac\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.1.sample_rate=\"48000\"")) << facts.text;

        const auto events = app.events();
        ASSERT_FALSE(events.empty());
        double previous = 0;
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            const double percent = events[i].second.at("percent").get<double>();
            EXPECT_GE(percent, previous);
            previous = percent;
        }
        EXPECT_GT(previous, 80.0);
    }
}

TEST_F(StoryRender, VideoProgressRisesFromPreparingToValidating) {
    const fs::path destination = output_folder() / "story.mp4";
    RenderRequest request{source("25").string(), ranges_at({{100, 200}, {0, 50}}, 25), destination.string(), {}, 25};
    const auto rendered = render_video_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    expect_progress("Preparing source video\u2026", true);
}

TEST_F(StoryRender, VideoTakesTheChosenAudioStream) {
    const fs::path destination = output_folder() / "story.mp4";
    RenderRequest request{source("multi").string(), ranges_at({{100, 150}, {0, 25}}, 25), destination.string(), 2, 25};
    const auto rendered = render_video_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    const auto samples = sound_samples(destination);
    EXPECT_NEAR(pitch(samples, 0.1, 2.9), 2000, 15);
    EXPECT_EQ(frame_numbers(destination).size(), 75u);
}

TEST_F(StoryRender, AudioIsTheSourceSoundOfEachPassageAsWav) {
    struct Case {
        const char* name;
        std::vector<RenderRange> ranges;
        std::size_t per_batch;
    };
    const std::vector<RenderRange> in_order{{1.2, 1.8}, {3.1, 3.9}, {6.0, 6.5}, {9.05, 9.95}};
    const std::vector<RenderRange> reversed(in_order.rbegin(), in_order.rend());
    const Case cases[] = {
        {"story order in one run", in_order, 32},
        {"reversed in one run", reversed, 32},
        {"reversed in segments of one", reversed, 1},
        {"a long passage and a short one in segments", {{0.5, 11.5}, {2.25, 2.75}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        FakeAppHandle app(work.path());
        app.set_resource_folder(shared_->path() / "resources");
        // A missing parent folder is created with all its parents.
        const fs::path destination = work.path() / "new" / "nested" / "story.wav";
        RenderRequest request{source("25").string(), c.ranges, destination.string(), {}, 0};

        const auto rendered = render_audio_blocking(app, request, RenderBatching{8, c.per_batch});
        ASSERT_TRUE(rendered) << rendered.error();
        EXPECT_EQ(names_in(destination.parent_path()), std::set<std::string>{"story.wav"});

        double expected = 0;
        for (const RenderRange& range : c.ranges) expected += range.end - range.start;
        EXPECT_NEAR(rendered->duration_seconds, expected, 0.001);

        const auto samples = sound_samples(destination);
        EXPECT_NEAR(samples.size() / 48000.0, expected, 0.001);
        double at = 0;
        for (const RenderRange& range : c.ranges) {
            const int second = static_cast<int>(std::floor((range.start + range.end) / 2));
            const double inside_from = std::max(range.start, static_cast<double>(second)) + 0.02;
            const double inside_to = std::min(range.end, second + 1.0) - 0.02;
            EXPECT_NEAR(pitch(samples, at + inside_from - range.start, at + inside_to - range.start),
                        tone_hertz(second), 15)
                << "passage from " << range.start;
            at += range.end - range.start;
        }

        const StreamFacts facts = stream_facts(destination);
        EXPECT_TRUE(facts.has("streams.stream.0.codec_name=\"pcm_s24le\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.0.sample_rate=\"48000\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.0.channels=1")) << facts.text;
    }
}

TEST_F(StoryRender, AudioTakesTheChosenStreamAndReportsProgress) {
    const fs::path destination = output_folder() / "story.wav";
    RenderRequest request{source("multi").string(), {{4, 6}, {1, 2}}, destination.string(), 2, 0};
    const auto rendered = render_audio_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_NEAR(pitch(sound_samples(destination), 0.1, 2.9), 2000, 15);
    EXPECT_TRUE(stream_facts(destination).has("streams.stream.0.channels=2"));
    expect_progress("Preparing audio\u2026", false);
}

TEST_F(StoryRender, RefusalsLeaveNoPartialFileAndNoSegments) {
    enum class Render { Audio, Video };
    struct Case {
        const char* name;
        Render kind;
        std::string source;
        std::vector<RenderRange> ranges;
        std::string output;  // relative to the work folder; empty means an empty path
        std::optional<std::uint64_t> audio_stream;
        std::string text;    // the whole text, or a part of it after "…"
        std::size_t per_batch = 8;
    };
    const std::string good = source("25").string();
    const std::string missing = (media_folder() / "gone.mp4").string();
    const std::string folder = shared_->path().string();
    const std::vector<RenderRange> one{{1, 2, 25, 50}};
    const char* video_failed =
        "Video export failed. Confirm the selected source video includes picture and audio, then try again.";
    const char* audio_failed =
        "Audio export failed. Confirm the selected source includes the chosen audio track, then try again.";
    const Case cases[] = {
        {"missing source (video)", Render::Video, missing, one, "out/story.mp4", {},
         "Choose the source video before exporting a video."},
        {"source is a folder (audio)", Render::Audio, folder, one, "out/story.wav", {},
         "Choose the source recording before exporting audio."},
        {"no passages (video)", Render::Video, good, {}, "out/story.mp4", {},
         "This version has no usable passages to render."},
        {"no passages (audio)", Render::Audio, good, {}, "out/story.wav", {},
         "This version has no usable passages to export."},
        {"one reversed passage (video)", Render::Video, good, {{1, 2}, {5, 4}}, "out/story.mp4", {},
         "This version contains an invalid source range."},
        {"one reversed passage (audio)", Render::Audio, good, {{1, 2}, {5, 4}}, "out/story.wav", {},
         "This version has no usable passages to export."},
        {"a passage that is not a number (audio)", Render::Audio, good, {{std::nan(""), 2}}, "out/story.wav", {},
         "This version has no usable passages to export."},
        {"empty destination (video)", Render::Video, good, one, "", {}, "Invalid video destination."},
        {"export folder under a file (audio)", Render::Audio, good, one, "blocker/out/story.wav", {},
         "Could not create the export folder: Not a directory (os error 20)"},
        {"destination is a folder (video)", Render::Video, good, one, "out/taken.mp4", {},
         "Could not finish video export: Is a directory (os error 21)"},
        {"destination is a folder (audio)", Render::Audio, good, one, "out/taken.mp4", {},
         "Could not finish audio export: Is a directory (os error 21)"},
        {"whole passage past the end (video)", Render::Video, good, {{20, 21, 500, 525}}, "out/story.mp4", {},
         "The rendered video could not be validated."},
        {"passage running past the end (video)", Render::Video, good, {{11, 13, 275, 325}}, "out/story.mp4", {},
         "\u2026s but the resolved frame timeline is 2.00s. The export was kept out of your folder because FFmpeg "
         "changed segment timing; try a constant-frame-rate source or contact support with this message."},
        {"passage past the end in segments (video)", Render::Video, good, {{1, 2, 25, 50}, {11, 13, 275, 325}},
         "out/story.mp4", {}, "\u2026s but the resolved frame timeline is 3.00s.", 1},
        {"passage past the end (audio)", Render::Audio, good, {{1, 2}, {20, 21}}, "out/story.wav", {},
         "The finished audio could not be validated."},
        {"passage past the end in segments (audio)", Render::Audio, good, {{1, 2}, {20, 21}}, "out/story.wav", {},
         "The finished audio could not be validated.", 1},
        {"audio stream that does not exist (video)", Render::Video, good, one, "out/story.mp4", 7, video_failed},
        {"audio stream that does not exist in segments (video)", Render::Video, good, {{1, 2, 25, 50}, {3, 4, 75, 100}},
         "out/story.mp4", 7, video_failed, 1},
        {"audio stream that is the picture (audio)", Render::Audio, good, one, "out/story.wav", 0, audio_failed},
        {"audio stream that does not exist in segments (audio)", Render::Audio, good, {{1, 2}, {3, 4}},
         "out/story.wav", 7, audio_failed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        FakeAppHandle app(work.path());
        app.set_resource_folder(shared_->path() / "resources");
        testing_support::write_file(work.path() / "blocker", "a file, not a folder");
        fs::create_directories(work.path() / "out" / "taken.mp4");
        const std::set<std::string> before = names_in(work.path() / "out");

        const RenderRequest request{c.source, c.ranges, c.output.empty() ? "" : (work.path() / c.output).string(),
                                    c.audio_stream, 25};
        const RenderBatching batching{c.per_batch, c.per_batch};
        const auto rendered = c.kind == Render::Video ? render_video_blocking(app, request, batching)
                                                      : render_audio_blocking(app, request, batching);
        ASSERT_FALSE(rendered);
        if (c.text.starts_with("\u2026")) {
            EXPECT_NE(rendered.error().find(c.text.substr(3)), std::string::npos) << rendered.error();
            EXPECT_TRUE(rendered.error().starts_with("The finished video is ")) << rendered.error();
        } else {
            EXPECT_EQ(rendered.error(), c.text);
        }
        EXPECT_EQ(names_in(work.path() / "out"), before);
        EXPECT_TRUE(fs::is_directory(work.path() / "out" / "taken.mp4"));
    }
}

TEST_F(StoryRender, MissingConverterIsReportedBeforeAnythingIsWritten) {
    app_.set_resource_folder(work_.path() / "empty-resources");
    const fs::path destination = output_folder() / "story.wav";
    const auto rendered = render_audio_blocking(app_, {source("25").string(), {{1, 2}}, destination.string(), {}, 0});
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error(), "Local transcription is not bundled correctly: missing ffmpeg. Reinstall Orvane.");
    EXPECT_TRUE(names_in(output_folder()).empty());
}

TEST_F(StoryRender, ExistingFileIsReplacedOnlyByAValidatedRender) {
    const fs::path destination = output_folder() / "story.wav";
    const auto first = render_audio_blocking(app_, {source("25").string(), {{1, 2}}, destination.string(), {}, 0});
    ASSERT_TRUE(first) << first.error();
    const std::string first_bytes = testing_support::read_file(destination);

    const auto refused =
        render_audio_blocking(app_, {source("25").string(), {{1, 2}, {30, 31}}, destination.string(), {}, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(testing_support::read_file(destination), first_bytes);
    EXPECT_EQ(names_in(output_folder()), std::set<std::string>{"story.wav"});

    const auto second = render_audio_blocking(app_, {source("25").string(), {{2, 5}}, destination.string(), {}, 0});
    ASSERT_TRUE(second) << second.error();
    EXPECT_NEAR(second->duration_seconds, 3.0, 0.001);
    EXPECT_NE(testing_support::read_file(destination), first_bytes);
}

}  // namespace
}  // namespace media
