// Renders of generated recordings with the real ffmpeg and ffprobe. The checks read the
// rendered files back with ffmpeg itself: every picture carries its source frame number as
// a 4×4 grid of black and white blocks; the sound's first channel is a tone whose pitch
// changes every second and its second channel seeded white noise, so each passage can be
// traced to the second it came from and each cut's sound to the sample it came from.

#include "media/render/story_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <fstream>
#include <sstream>
#include <utility>

#include <unistd.h>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "media/render/render_plan.hpp"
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
constexpr double kSampleRate = 48000;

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
    const fs::path folder = fs::path(ORVANE_BINARY_DIR) / "test-media" / "story-render-4";
    fs::create_directories(folder);
    return folder;
}

// A generated recording: its frame rate, its length in frames, the length of its sound
// and how its sound is stored.
struct Recording {
    const char* rate;
    int frames;
    const char* sound_seconds;
    const char* sound_codec;
    int audio_streams = 1;
};

// The NTSC recordings run long enough that cuts lie past frame 500, where a seek to a
// decimal rate's time (600 ÷ 29.97) lands past the frame's own time. Their sound is PCM
// that ends exactly 12 ms before their last frame does, as in real recordings (AAC would
// round the end up to its next 1,024 samples).
const Recording kRecordings[] = {
    {"25", 300, "12", "aac"},
    {"24", 288, "12", "aac"},
    {"30000/1001", 900, "30.018", "pcm_s16le"},
    {"24000/1001", 720, "30.018", "pcm_s16le"},
};
const Recording kMultiStream{"25", 300, "12", "aac", 3};

// A recording whose frames show their own number and whose first audio stream holds the
// stepped tone and the noise. Further audio streams hold steady mono tones of 2000,
// 3000… Hz.
void make_source(const fs::path& path, const Recording& recording) {
    const std::string seconds = recording.sound_seconds;
    std::string graph =
        std::string("color=black:s=320x180:r=") + recording.rate + ",trim=end_frame=" +
        std::to_string(recording.frames) +
        ",format=gray,geq=lum='if(mod(floor(N/pow(2\\,floor(X/80)+4*floor(Y/45)))\\,2)\\,235\\,16)'[v];"
        "aevalsrc='0.6*sin(2*PI*(300+100*floor(t))*t)':s=48000:d=" + seconds + "[tone];"
        "anoisesrc=c=white:r=48000:a=0.4:seed=27:d=" + seconds + "[noise];"
        "[tone][noise]join=inputs=2:channel_layout=stereo[a0]";
    std::vector<std::string> maps{"-map", "[v]", "-map", "[a0]"};
    for (int extra = 1; extra < recording.audio_streams; ++extra) {
        const std::string label = "[a" + std::to_string(extra) + "]";
        graph += ";sine=frequency=" + std::to_string(1000 * (extra + 1)) + ":sample_rate=48000:duration=" + seconds +
                 label;
        maps.insert(maps.end(), {"-map", label});
    }
    // Written under a name of its own and renamed, so test processes running at the same
    // time never read a half-written source.
    const fs::path partial = path.string() + "." + std::to_string(::getpid()) + ".mov";
    std::vector<std::string> arguments{"-v", "error", "-y", "-filter_complex", graph};
    arguments.insert(arguments.end(), maps.begin(), maps.end());
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
                                       "-c:a", recording.sound_codec, "-b:a", "256k", partial.string()});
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

using Samples = std::vector<std::int16_t>;

// One channel of the first audio stream of `file` as 48 kHz samples: 0 the tone (or a
// stream's only channel), 1 the noise.
Samples channel_samples(const fs::path& file, int channel) {
    const std::string raw =
        run_tool(kFfmpeg, {"-v", "error", "-i", file.string(), "-map", "0:a:0", "-af",
                           "pan=mono|c0=c" + std::to_string(channel), "-ar", "48000", "-f", "s16le", "-"});
    Samples samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// The pitch between two times, from the rising zero crossings.
double pitch(const Samples& samples, double from, double to) {
    const auto first = static_cast<std::size_t>(from * kSampleRate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * kSampleRate));
    int crossings = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    }
    return crossings / (to - from);
}

// How many samples from `expected` the source holds the output's sound that begins at
// `at`: the lag of the best cross-correlation of up to 100 ms of the output, searched
// within ±20 ms. Noise correlates with itself at one lag only.
long sound_offset(const Samples& output, std::int64_t at, std::int64_t length, const Samples& source,
                  std::int64_t expected) {
    constexpr std::int64_t kSearch = 960;
    // A few milliseconds in, past the encoder's smear of the cut itself.
    const std::int64_t from = at + std::min<std::int64_t>(480, length / 4);
    const std::int64_t window = std::min<std::int64_t>({4800, at + length - from, static_cast<std::int64_t>(output.size()) - from});
    const std::int64_t source_from = expected + (from - at);
    auto source_at = [&](std::int64_t i) -> double {
        return i >= 0 && i < static_cast<std::int64_t>(source.size()) ? source[static_cast<std::size_t>(i)] : 0.0;
    };
    long best_lag = 0;
    double best = -1;
    for (std::int64_t lag = -kSearch; lag <= kSearch; ++lag) {
        double product = 0;
        double energy = 0;
        for (std::int64_t k = 0; k < window; ++k) {
            const double s = source_at(source_from + lag + k);
            product += output[static_cast<std::size_t>(from + k)] * s;
            energy += s * s;
        }
        const double score = energy > 0 ? product / std::sqrt(energy) : 0;
        if (score > best) {
            best = score;
            best_lag = static_cast<long>(lag);
        }
    }
    return best_lag;
}

// One passage as the checks see it: where its sound comes from in the recording and how
// long it lasts, both in seconds.
struct Placed {
    double source_start;
    double seconds;
};

// Every cut's sound is the source's sound at its place, within one sample, each passage
// of half a second or more sounds at the pitch of its source second, and the sound lasts
// the whole story, within the one AAC frame (1,024 samples) to which the encoder rounds
// its end (it pads the last frame, or drops a last few samples).
void expect_sound_in_place(const fs::path& rendered, const fs::path& source, const std::vector<Placed>& passages) {
    static std::map<fs::path, Samples> source_noise;
    if (!source_noise.count(source)) source_noise[source] = channel_samples(source, 1);
    const Samples& noise = source_noise[source];
    const Samples output_noise = channel_samples(rendered, 1);
    const Samples output_tone = channel_samples(rendered, 0);
    double story_seconds = 0;
    for (const Placed& passage : passages) story_seconds += passage.seconds;
    const double story_samples = story_seconds * kSampleRate;
    EXPECT_NEAR(static_cast<double>(output_noise.size()), story_samples, 1024) << "samples of sound";
    double story = 0;
    for (const Placed& passage : passages) {
        SCOPED_TRACE("passage from " + std::to_string(passage.source_start) + " s");
        const auto at = std::llround(story * kSampleRate);
        const auto length = std::llround((story + passage.seconds) * kSampleRate) - at;
        EXPECT_LE(std::labs(sound_offset(output_noise, at, length, noise,
                                         std::llround(passage.source_start * kSampleRate))),
                  1)
            << "at " << story << " s of the story";

        const double from = passage.source_start;
        const double to = from + passage.seconds;
        const int second = static_cast<int>(std::floor((from + to) / 2));
        const double inside_from = std::max(from, static_cast<double>(second)) + 0.02;
        const double inside_to = std::min(to, second + 1.0) - 0.02;
        if (inside_to - inside_from >= 0.3 && inside_to * kSampleRate < static_cast<double>(noise.size())) {
            EXPECT_NEAR(pitch(output_tone, story + inside_from - from, story + inside_to - from), tone_hertz(second), 15);
        }
        story += passage.seconds;
    }
}

// A duration the prober reports: "format=duration", or "stream=duration" of the picture.
double probed_seconds(const fs::path& file, const char* entry) {
    return std::stod(run_tool(kFfprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                                         "default=nw=1:nk=1", file.string()}));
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

// The events begin with the stage at 1 %, end with "Validating…" at 99 % (video), and
// every percent in between is a converter report that never goes down.
void expect_progress(const std::vector<std::pair<std::string, base::Json>>& events, const char* first_stage,
                     bool validating) {
    ASSERT_GE(events.size(), validating ? 3u : 2u);
    for (const auto& [name, payload] : events) EXPECT_EQ(name, "render-progress");
    EXPECT_EQ(base::dump_compact(events.front().second),
              std::string("{\"percent\":1.0,\"stage\":\"") + first_stage + "\"}");
    std::size_t last_progress = events.size();
    if (validating) {
        EXPECT_EQ(base::dump_compact(events.back().second), "{\"percent\":99.0,\"stage\":\"Validating\u2026\"}");
        last_progress = events.size() - 1;
    }
    double previous = 1.0;
    for (std::size_t i = 1; i < last_progress; ++i) {
        const base::Json& payload = events[i].second;
        ASSERT_EQ(payload.size(), 1u) << base::dump_compact(payload);
        const double percent = payload.at("percent").get<double>();
        EXPECT_GE(percent, previous) << "event " << i;
        EXPECT_LE(percent, 99.0);
        previous = percent;
    }
    EXPECT_GT(previous, 80.0) << "progress should cover the whole render";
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
        for (const Recording& recording : kRecordings) {
            if (!fs::exists(source(recording.rate))) make_source(source(recording.rate), recording);
        }
        if (!fs::exists(source("multi"))) make_source(source("multi"), kMultiStream);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    static fs::path source(const std::string& name) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '-');
        return media_folder() / ("source-" + file + ".mov");
    }

    StoryRender() : app_(work_.path()) { app_.set_resource_folder(shared_->path() / "resources"); }

    fs::path output_folder() const { return work_.path() / "out"; }

    static TempFolder* shared_;
    TempFolder work_;
    FakeAppHandle app_;
};

TempFolder* StoryRender::shared_ = nullptr;

struct FrameRange {
    int start;
    int end;
};

// Ranges as the page sends them: seconds and frame numbers at the export rate.
std::vector<RenderRange> ranges_at(const std::vector<FrameRange>& frames, double fps) {
    std::vector<RenderRange> ranges;
    for (const FrameRange& range : frames) {
        ranges.push_back({{range.start / fps, range.end / fps}, FrameSpan{range.start, range.end}});
    }
    return ranges;
}

const double kNtsc30 = 30000.0 / 1001;
const double kNtsc24 = 24000.0 / 1001;

// A video story: what is sent, and the source frames the file must hold, in order.
struct VideoCase {
    const char* name;
    const char* source;  // the recording's frame rate, naming the generated source
    double source_rate;
    double fps;  // the export rate sent
    std::vector<RenderRange> ranges;
    // The source frames of each passage; those past the recording's end show its last frame.
    std::vector<FrameRange> frames;
    const char* frame_rate_text;     // r_frame_rate of the result
    std::size_t segment_size;        // passages per run when rendered in segments
    // Inputs per run of the sound of a video rendered in segments: above the number of
    // passages, one run cuts and encodes it; otherwise it is read in stretches into a WAV.
    std::size_t sound_inputs_per_run = 32;
};

// The length in frames of the generated recording named by its frame rate.
int recording_frames(const std::string& rate) {
    for (const Recording& recording : kRecordings) {
        if (rate == recording.rate) return recording.frames;
    }
    ADD_FAILURE() << "no recording at " << rate;
    return 0;
}

// Renders the case in one converter run and, when it has more passages than a segment
// holds, in segments, and checks every frame, every cut's sound, the picture's length,
// the streams and the progress of each.
void expect_exact_video(const VideoCase& c, const fs::path& source, const fs::path& resources) {
    std::vector<std::size_t> runs{64};
    if (c.ranges.size() > c.segment_size) runs.push_back(c.segment_size);
    const int last_frame = recording_frames(c.source) - 1;
    for (const std::size_t per_batch : runs) {
        SCOPED_TRACE(std::string(c.name) + (per_batch == 64 ? ", in one run" : ", in segments"));
        TempFolder work;
        FakeAppHandle app(work.path());
        app.set_resource_folder(resources);
        const fs::path destination = work.path() / "out" / "story.mp4";
        RenderRequest request{source.string(), c.ranges, destination.string(), {}, c.fps};

        const RenderBatching batching{per_batch, per_batch == 64 ? 32 : c.sound_inputs_per_run, 0};
        const auto rendered = render_video_blocking(app, request, batching);
        ASSERT_TRUE(rendered) << rendered.error();
        EXPECT_EQ(rendered->path, destination.string());
        EXPECT_EQ(names_in(destination.parent_path()), std::set<std::string>{"story.mp4"});

        std::vector<int> expected;
        std::vector<double> slot_times;
        std::vector<Placed> passages;
        double expected_seconds = 0;
        for (const FrameRange& range : c.frames) {
            for (int frame = range.start; frame < range.end; ++frame) expected.push_back(std::min(frame, last_frame));
            passages.push_back({range.start / c.source_rate, (range.end - range.start) / c.source_rate});
            expected_seconds += (range.end - range.start) / c.source_rate;
        }
        EXPECT_EQ(frame_numbers(destination), expected);
        EXPECT_NEAR(rendered->duration_seconds, expected_seconds, 1 / c.source_rate + 0.0214);
        // The duration read from the file's header is the one the prober reports.
        EXPECT_NEAR(probed_seconds(destination, "format=duration"), rendered->duration_seconds, 0.0005);
        // Joined segments keep every frame on the export rate's grid: the picture lasts
        // exactly its frames.
        EXPECT_NEAR(probed_seconds(destination, "stream=duration"), expected_seconds, 0.0002);
        expect_sound_in_place(destination, source, passages);

        const StreamFacts facts = stream_facts(destination);
        EXPECT_TRUE(facts.has("streams.stream.0.codec_name=\"h264\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.0.pix_fmt=\"yuv420p\"")) << facts.text;
        EXPECT_TRUE(facts.has(std::string("streams.stream.0.r_frame_rate=\"") + c.frame_rate_text + "\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.1.codec_name=\"aac\"")) << facts.text;
        EXPECT_TRUE(facts.has("streams.stream.1.sample_rate=\"48000\"")) << facts.text;
        expect_progress(app.events(), "Preparing source video\u2026", true);
    }
}

TEST_F(StoryRender, VideoHoldsExactlyTheSourceFramesOfEachPassageInStoryOrder) {
    const std::vector<FrameRange> shuffled{{255, 270}, {25, 26}, {100, 140}, {0, 12}, {280, 288}, {150, 180}};
    std::vector<FrameRange> reversed{{0, 12}, {25, 26}, {100, 140}, {150, 180}, {255, 270}, {280, 288}};
    std::reverse(reversed.begin(), reversed.end());
    const std::vector<FrameRange> long_after_short{{290, 300}, {10, 260}};
    const VideoCase cases[] = {
        {"25 fps shuffled", "25", 25, 25, ranges_at(shuffled, 25), shuffled, "25/1", 2},
        {"30000/1001 shuffled", "30000/1001", kNtsc30, kNtsc30, ranges_at(shuffled, kNtsc30), shuffled, "30000/1001", 4},
        {"24 fps reversed", "24", 24, 24, ranges_at(reversed, 24), reversed, "24/1", 3},
        {"a long passage after a short one", "25", 25, 25, ranges_at(long_after_short, 25), long_after_short, "25/1", 1},
        {"30000/1001 shuffled, its sound read in stretches", "30000/1001", kNtsc30, kNtsc30,
         ranges_at(shuffled, kNtsc30), shuffled, "30000/1001", 4, 2},
    };
    for (const VideoCase& c : cases) expect_exact_video(c, source(c.source), shared_->path() / "resources");
}

// A passage that runs past the end of the recording still gives exactly its frames: those
// the recording lacks repeat its last frame, and silence fills its sound to its length, so
// a passage after it stays in place.
TEST_F(StoryRender, VideoPassagePastTheEndOfTheRecordingHoldsItsLastFrame) {
    // Long enough that the converter reports its progress more than once or twice.
    const std::vector<FrameRange> alone{{780, 930}};
    const std::vector<FrameRange> last{{25, 50}, {275, 325}};
    const std::vector<FrameRange> first{{275, 325}, {25, 50}};
    const VideoCase cases[] = {
        {"alone, at 30000/1001", "30000/1001", kNtsc30, kNtsc30, ranges_at(alone, kNtsc30), alone, "30000/1001", 1},
        {"after another", "25", 25, 25, ranges_at(last, 25), last, "25/1", 1},
        {"before another", "25", 25, 25, ranges_at(first, 25), first, "25/1", 1},
    };
    for (const VideoCase& c : cases) expect_exact_video(c, source(c.source), shared_->path() / "resources");
}

TEST_F(StoryRender, VideoStaysExactWhereRatesAndRecordingsDisagree) {
    // The 24000/1001 recording's sound ends 12 ms before its last frame (720): the passage
    // that reaches it lies inside the single run and at the end of the first segment.
    const std::vector<FrameRange> to_the_end{{24, 48}, {696, 720}, {120, 144}, {500, 510}};
    // Decimal export rates of NTSC recordings, as the page's frame-rate list offers them.
    const std::vector<FrameRange> decimal{{600, 610}, {12, 40}, {650, 680}, {100, 101}, {700, 719}};
    const VideoCase cases[] = {
        {"sound ending before the picture", "24000/1001", kNtsc24, kNtsc24, ranges_at(to_the_end, kNtsc24),
         to_the_end, "24000/1001", 2},
        {"29.97 for a 30000/1001 recording", "30000/1001", kNtsc30, 29.97, ranges_at(decimal, 29.97), decimal,
         "30000/1001", 2},
        {"23.976 for a 24000/1001 recording", "24000/1001", kNtsc24, 23.976, ranges_at(decimal, 23.976), decimal,
         "24000/1001", 3},
        // 1.16 × 25 is 28.999999999999996 and 0.28 × 25 is 7.000000000000001.
        {"seconds only, on frame boundaries", "25", 25, 25, {{1.16, 2.0}, {0, 0.28}, {4.2, 4.6}},
         {{29, 50}, {0, 7}, {105, 115}}, "25/1", 1},
    };
    for (const VideoCase& c : cases) expect_exact_video(c, source(c.source), shared_->path() / "resources");
}

// The versions of tests/frames/story_frames.json, sent as the page's own test shows the
// page sends them, at the recording's rate and at every other rate the settings offer:
// every passage gives exactly its frames, each the source frame nearest its time, none
// starting after the last picture ends (where the sound runs on too), and its sound lies
// in place within one sample. None is refused by the render's validation.
TEST_F(StoryRender, EveryPassageGivesItsFramesAtEveryOfferedRate) {
    std::ifstream file(fs::path(ORVANE_SOURCE_DIR) / "tests" / "frames" / "story_frames.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto table = base::parse_json(text.str());
    ASSERT_TRUE(table) << table.error();
    const auto fraction = [](const std::string& rate) {
        const auto slash = rate.find('/');
        return slash == std::string::npos ? std::stod(rate)
                                          : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    };
    for (const base::Json& c : table->at("cases")) {
        const std::string name = c.at("recording").get<std::string>();
        const std::string export_rate = c.at("exportRate").get<std::string>();
        SCOPED_TRACE(c.at("version").get<std::string>() + " version of " + name + " at " + export_rate);
        const base::Json& recording = table->at("recordings").at(name);
        const int frames = recording.at("frames").get<int>();
        const double source_rate = fraction(recording.at("rate").get<std::string>());
        // The sound lasts as long as the pictures unless the recording says how long it runs.
        const std::string seconds = recording.contains("seconds") ? recording.at("seconds").get<std::string>()
                                                                  : std::to_string(frames / source_rate);
        const fs::path source_file = source("frames-" + name);
        if (!fs::exists(source_file)) make_source(source_file, Recording{recording.at("rate").get<std::string>().c_str(), frames, seconds.c_str(), "pcm_s16le"});

        const double fps = fraction(export_rate);
        const double grid = frame_grid_rate(FrameRate{fps}).per_second;
        std::vector<RenderRange> ranges;
        std::vector<int> expected;
        std::vector<double> slot_times;
        std::vector<Placed> passages;
        for (const base::Json& pair : c.at("frames")) {
            const auto start = pair.at(0).get<std::int64_t>();
            const auto end = pair.at(1).get<std::int64_t>();
            ranges.push_back({{start / grid, end / grid}, FrameSpan{start, end}});
            passages.push_back({start / grid, (end - start) / grid});
            EXPECT_LT((end - 1) / grid, frames / source_rate) << "frames " << start << " to " << end;
            for (std::int64_t slot = start; slot < end; ++slot) {
                // The source frame nearest the slot's time, the later at a tie; the last
                // one where the recording ends first.
                const double nearest = std::floor(slot / grid * source_rate + 0.5);
                expected.push_back(static_cast<int>(std::min<double>(nearest, frames - 1)));
                slot_times.push_back(slot / grid);
            }
        }
        const fs::path destination = output_folder() / "frames.mp4";
        const RenderRequest request{source_file.string(), ranges, destination.string(), {}, fps};
        const auto rendered = render_video_blocking(app_, request, RenderBatching{64, 32, 0});
        ASSERT_TRUE(rendered) << rendered.error();
        const std::vector<int> shown = frame_numbers(destination);
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t slot = 0; slot < shown.size(); ++slot) {
            if (shown[slot] == expected[slot]) continue;
            // Within 50 µs of two frames' midpoint either is the nearest.
            const double off = std::fabs(shown[slot] / source_rate - slot_times[slot]);
            const double best = std::fabs(expected[slot] / source_rate - slot_times[slot]);
            EXPECT_LE(off, best + 50e-6) << "slot " << slot << " shows " << shown[slot] << " for " << expected[slot];
        }
        expect_sound_in_place(destination, source_file, passages);
    }
}

TEST_F(StoryRender, VideoProgressRisesFromPreparingToValidating) {
    const fs::path destination = output_folder() / "story.mp4";
    RenderRequest request{source("25").string(), ranges_at({{100, 200}, {0, 50}}, 25), destination.string(), {}, 25};
    const auto rendered = render_video_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    expect_progress(app_.events(), "Preparing source video\u2026", true);
}

TEST_F(StoryRender, VideoTakesTheChosenAudioStream) {
    const fs::path destination = output_folder() / "story.mp4";
    RenderRequest request{source("multi").string(), ranges_at({{100, 150}, {0, 25}}, 25), destination.string(), 2, 25};
    const auto rendered = render_video_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_NEAR(pitch(channel_samples(destination, 0), 0.1, 2.9), 2000, 15);
    EXPECT_EQ(frame_numbers(destination).size(), 75u);
}

TEST_F(StoryRender, AudioIsTheSourceSoundOfEachPassageAsWav) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<RenderRange> ranges;
        std::size_t segment_size;  // passages per run when rendered in segments
    };
    const std::vector<RenderRange> in_order{{1.2, 1.8}, {3.1, 3.9}, {6.0, 6.5}, {9.05, 9.95}};
    const std::vector<RenderRange> reversed(in_order.rbegin(), in_order.rend());
    // Frames 696–720 of the 24000/1001 recording reach 12 ms past the end of its sound.
    const auto frame = [](int number) { return number / kNtsc24; };
    const Case cases[] = {
        {"story order", "25", in_order, 2},
        {"reversed", "25", reversed, 1},
        {"a long passage and a short one", "25", {{0.5, 11.5}, {2.25, 2.75}}, 1},
        {"sound ending before the picture", "24000/1001",
         {{frame(24), frame(48)}, {frame(696), frame(720)}, {frame(600), frame(624)}}, 2},
        // Sound that is read once serves every passage that needs it.
        {"passages that overlap", "25", {{2.0, 6.0}, {3.5, 4.25}, {5.5, 7.0}}, 1},
        {"a passage from 0, twice", "25", {{0, 0.75}, {4, 5}, {0, 0.75}}, 2},
    };
    for (const Case& c : cases) {
        for (const std::size_t per_batch : {std::size_t{32}, c.segment_size}) {
            SCOPED_TRACE(std::string(c.name) + (per_batch == 32 ? ", in one run" : ", in segments"));
            TempFolder work;
            FakeAppHandle app(work.path());
            app.set_resource_folder(shared_->path() / "resources");
            // A missing parent folder is created with all its parents.
            const fs::path destination = work.path() / "new" / "nested" / "story.wav";
            RenderRequest request{source(c.source).string(), c.ranges, destination.string(), {}, 0};

            // In segments, every passage that overlaps no other is read by an input of its own.
            const RenderBatching batching{8, per_batch, per_batch == 32 ? RenderBatching{}.sound_gap_seconds : 0};
            const auto rendered = render_audio_blocking(app, request, batching);
            ASSERT_TRUE(rendered) << rendered.error();
            EXPECT_EQ(names_in(destination.parent_path()), std::set<std::string>{"story.wav"});

            double expected = 0;
            std::vector<Placed> passages;
            for (const RenderRange& range : c.ranges) {
                expected += range.seconds.duration();
                passages.push_back({range.seconds.start, range.seconds.duration()});
            }
            EXPECT_NEAR(rendered->duration_seconds, expected, 0.001);
            EXPECT_NEAR(probed_seconds(destination, "format=duration"), rendered->duration_seconds, 0.0005);
            EXPECT_LE(std::fabs(static_cast<double>(channel_samples(destination, 0).size()) - expected * kSampleRate),
                      1.0);
            expect_sound_in_place(destination, source(c.source), passages);

            const StreamFacts facts = stream_facts(destination);
            EXPECT_TRUE(facts.has("streams.stream.0.codec_name=\"pcm_s24le\"")) << facts.text;
            EXPECT_TRUE(facts.has("streams.stream.0.sample_rate=\"48000\"")) << facts.text;
            EXPECT_TRUE(facts.has("streams.stream.0.channels=2")) << facts.text;
        }
    }
}

TEST_F(StoryRender, AudioPastTheEndOfTheRecordingIsSilenceOfThePassagesLength) {
    const fs::path destination = output_folder() / "story.wav";
    RenderRequest request{source("25").string(), {{11.5, 12.5}, {3, 4}}, destination.string(), {}, 0};
    const auto rendered = render_audio_blocking(app_, request, RenderBatching{8, 1, 0});
    ASSERT_TRUE(rendered) << rendered.error();
    const Samples tone = channel_samples(destination, 0);
    ASSERT_EQ(tone.size(), 96000u);
    EXPECT_GT(*std::max_element(tone.begin() + 1000, tone.begin() + 23000), 10000);
    // Past 12 s only the decoder's last few hundred samples of fading residue, then silence.
    const auto loudest_after_end = *std::max_element(tone.begin() + 24000, tone.begin() + 48000,
                                                     [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(loudest_after_end), 1000);
    EXPECT_TRUE(std::all_of(tone.begin() + 25000, tone.begin() + 48000, [](std::int16_t s) { return s == 0; }));
    expect_sound_in_place(destination, source("25"), {{11.5, 1}, {3, 1}});
}

TEST_F(StoryRender, AudioTakesTheChosenStreamAndReportsProgress) {
    const fs::path destination = output_folder() / "story.wav";
    RenderRequest request{source("multi").string(), {{4, 6}, {1, 2}}, destination.string(), 2, 0};
    const auto rendered = render_audio_blocking(app_, request);
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_NEAR(pitch(channel_samples(destination, 0), 0.1, 2.9), 2000, 15);
    EXPECT_TRUE(stream_facts(destination).has("streams.stream.0.channels=1"));
    expect_progress(app_.events(), "Preparing audio\u2026", false);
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
    const std::vector<RenderRange> one{{{1, 2}, FrameSpan{25, 50}}};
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
        {"whole passage past the end (video)", Render::Video, good, {{{20, 21}, FrameSpan{500, 525}}}, "out/story.mp4", {},
         "The rendered video could not be validated."},
        // The sound is padded to the timeline, so only the picture shows what is missing.
        {"whole passage past the end after another (video)", Render::Video, good, {{{1, 2}, FrameSpan{25, 50}}, {{20, 21}, FrameSpan{500, 525}}},
         "out/story.mp4", {},
         "\u20261.00s but the resolved frame timeline is 2.00s. The export was kept out of your folder because FFmpeg "
         "changed segment timing; try a constant-frame-rate source or contact support with this message."},
        {"whole passage past the end before another in segments (video)", Render::Video, good,
         {{{20, 21}, FrameSpan{500, 525}}, {{1, 2}, FrameSpan{25, 50}}}, "out/story.mp4", {},
         "\u20261.00s but the resolved frame timeline is 2.00s.", 1},
        {"audio stream that does not exist (video)", Render::Video, good, one, "out/story.mp4", 7, video_failed},
        {"audio stream that does not exist in segments (video)", Render::Video, good, {{{1, 2}, FrameSpan{25, 50}}, {{3, 4}, FrameSpan{75, 100}}},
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
        const RenderBatching batching{c.per_batch, c.per_batch, 0};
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
    const fs::path destination = output_folder() / "story.mp4";
    const auto render = [&](std::vector<FrameRange> frames) {
        return render_video_blocking(app_, {source("25").string(), ranges_at(frames, 25), destination.string(), {}, 25});
    };
    const auto first = render({{25, 50}});
    ASSERT_TRUE(first) << first.error();
    const std::string first_bytes = testing_support::read_file(destination);

    // Refused by its frame count: a passage wholly past the end of the recording gives no
    // picture.
    const auto refused = render({{25, 50}, {500, 525}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(testing_support::read_file(destination), first_bytes);
    EXPECT_EQ(names_in(output_folder()), std::set<std::string>{"story.mp4"});

    const auto second = render({{50, 125}});
    ASSERT_TRUE(second) << second.error();
    EXPECT_NEAR(second->duration_seconds, 3.0, 0.062);
    EXPECT_NE(testing_support::read_file(destination), first_bytes);
}

}  // namespace
}  // namespace media
