// Story rendering against the plain tool doing the same work once: a story of 24 passages
// of 2–8 s from a 240 s 1280×720 recording, rendered as MP4 against one plain encode of the
// story's length with the render's settings (libx264 veryfast, 20 Mbit/s, yuv420p, AAC
// 192k, +faststart), and as WAV against one plain extraction of that length. Each round
// runs a render and its plain counterpart one right after the other, in turns first and
// second, so every ratio compares figures of the same moment of a shared machine; the
// ratios printed are the medians over the rounds, of wall time (the target) and of the
// processor time the converters used (the work, whatever else the machine is doing).
//
//   bench_render [--rounds N] [--passages N] [--only mp4|wav] [--keep]
//
// The generated recording is kept in <build>/bench-media between runs.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_handle.hpp"
#include "base/process/child_process.hpp"
#include "media/render/story_render.hpp"

namespace fs = std::filesystem;

namespace {

constexpr double kFps = 25;
constexpr int kRecordingSeconds = 240;

class BenchApp final : public base::AppHandle {
public:
    explicit BenchApp(fs::path resources) : resources_(std::move(resources)) {}
    void emit(std::string_view, const base::Json&) override {}
    base::Result<fs::path> local_data_folder() const override { return resources_; }
    base::Result<fs::path> cache_folder() const override { return resources_; }
    base::Result<fs::path> resource_folder() const override { return resources_; }
    base::Result<fs::path> home_folder() const override { return resources_; }

private:
    fs::path resources_;
};

bool run_ffmpeg(const std::vector<std::string>& arguments) {
    base::ChildOptions options;
    options.program = "/usr/bin/ffmpeg";
    options.arguments = arguments;
    auto outcome = base::run_child(options);
    if (!outcome || !outcome->succeeded()) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", outcome ? outcome->standard_error.c_str() : outcome.error().c_str());
        return false;
    }
    return true;
}

// Resident memory of every child process of ours, sampled until stopped.
class MemorySampler {
public:
    MemorySampler() : thread_([this] { loop(); }) {}
    ~MemorySampler() { stop(); }
    void stop() {
        if (!thread_.joinable()) return;
        running_ = false;
        thread_.join();
    }
    /** Highest VmHWM that one child reported, in KiB. */
    long peak_kib() const { return peak_; }

private:
    static long field_kib(const std::string& status, const char* name) {
        const auto at = status.find(name);
        if (at == std::string::npos) return 0;
        return std::strtol(status.c_str() + at + std::strlen(name), nullptr, 10);
    }
    // A process may end while it is read, so plain reads, not streams (which throw then).
    static std::string read_status(const fs::path& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return {};
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
        ::close(descriptor);
        return text;
    }
    void loop() {
        const std::string parent = std::to_string(::getpid());
        while (running_) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
                const std::string name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
                const std::string status = read_status(entry.path() / "status");
                const auto ppid = status.find("PPid:\t");
                if (ppid == std::string::npos) continue;
                if (status.compare(ppid + 6, parent.size() + 1, parent + "\n") != 0) continue;
                peak_ = std::max(peak_, field_kib(status, "VmHWM:"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::atomic<bool> running_{true};
    long peak_ = 0;
    std::thread thread_;
};

struct Measured {
    double seconds = 0;
    double processor_seconds = 0;  // user and system time of the converter processes
    long peak_kib = 0;
    bool ok = false;
};

double children_processor_seconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Work>
Measured measure(Work work) {
    MemorySampler sampler;
    const double processor_before = children_processor_seconds();
    const auto started = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sampler.stop();
    return {seconds, children_processor_seconds() - processor_before, sampler.peak_kib(), ok};
}

// `count` passages of 2–8 s, one from each equal slice of the recording and shuffled out
// of recording order, at whole frames.
std::vector<media::RenderRange> story(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    const double slot = kRecordingSeconds / static_cast<double>(count);
    std::uniform_real_distribution<double> length(2, std::min(8.0, slot));
    std::vector<media::RenderRange> ranges;
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = length(random);
        std::uniform_real_distribution<double> offset(0, slot - seconds);
        const auto first = static_cast<std::int64_t>(std::llround((i * slot + offset(random)) * kFps));
        const auto last = first + std::max<std::int64_t>(1, std::llround(seconds * kFps));
        ranges.push_back({{first / kFps, last / kFps}, media::FrameSpan{first, last}});
    }
    std::shuffle(ranges.begin(), ranges.end(), random);
    return ranges;
}

double story_seconds(const std::vector<media::RenderRange>& ranges) {
    double total = 0;
    for (const auto& range : ranges) total += static_cast<double>(range.frames->duration().count) / kFps;
    return total;
}

std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// One encode of the recording's first `seconds` with the render's settings.
Measured plain_encode(const fs::path& source, double seconds, const fs::path& output) {
    return measure([&] {
        return run_ffmpeg({"-y", "-nostats", "-loglevel", "error", "-t", seconds_text(seconds), "-i",
                           "file:" + source.string(), "-map", "0:v:0", "-map", "0:a:0", "-c:v", "libx264", "-preset",
                           "veryfast", "-pix_fmt", "yuv420p", "-b:v", "20M", "-c:a", "aac", "-b:a", "192k",
                           "-movflags", "+faststart", "-r", "25.000000000", "file:" + output.string()});
    });
}

// One extraction of the recording's first `seconds` of sound as the render writes it.
Measured plain_extraction(const fs::path& source, double seconds, const fs::path& output) {
    return measure([&] {
        return run_ffmpeg({"-y", "-nostats", "-loglevel", "error", "-t", seconds_text(seconds), "-i",
                           "file:" + source.string(), "-map", "0:a:0", "-ar", "48000", "-c:a", "pcm_s24le",
                           "file:" + output.string()});
    });
}

using RenderFunction = base::Result<media::VideoRender> (*)(base::AppHandle&, const media::RenderRequest&,
                                                            const media::RenderBatching&);

Measured render(BenchApp& app, RenderFunction function, const fs::path& source,
                const std::vector<media::RenderRange>& ranges, const fs::path& output) {
    return measure([&] {
        const auto rendered =
            function(app, media::RenderRequest{source.string(), ranges, output.string(), std::nullopt, kFps}, {});
        if (!rendered) std::fprintf(stderr, "render failed: %s\n", rendered.error().c_str());
        return static_cast<bool>(rendered);
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

fs::path recording(const fs::path& root) {
    const fs::path source = root / "source-720p25-240s.mp4";
    if (fs::exists(source)) return source;
    std::printf("generating the 240 s 1280x720 recording (once)...\n");
    std::fflush(stdout);
    // A moving test picture with the 2-second key-frame interval cameras write, stereo tone.
    const fs::path partial = root / "source.partial.mp4";
    const std::string length = std::to_string(kRecordingSeconds);
    if (!run_ffmpeg({"-y", "-nostats", "-loglevel", "error", "-f", "lavfi", "-i",
                     "testsrc2=size=1280x720:rate=25:duration=" + length, "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=" + length, "-ac", "2", "-c:v", "libx264",
                     "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                     "-shortest", "file:" + partial.string()})) {
        std::exit(1);
    }
    fs::rename(partial, source);
    return source;
}

// The load averages over 1, 5 and 15 minutes: how busy the machine was.
std::string load_average() {
    const int descriptor = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return "unknown";
    char text[128] = {};
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    std::istringstream fields(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void print_row(const char* name, const Measured& measured) {
    std::printf("  %-18s %7.2f s wall %7.2f s processor  peak RSS %5.0f MiB%s\n", name, measured.seconds,
                measured.processor_seconds, measured.peak_kib / 1024.0, measured.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::size_t passages = 24;
    bool keep = false;
    bool video_wanted = true;
    bool audio_wanted = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            ++i;
            video_wanted = std::strcmp(argv[i], "mp4") == 0;
            audio_wanted = std::strcmp(argv[i], "wav") == 0;
        }
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--passages") == 0 && i + 1 < argc) {
            passages = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        }
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    }
    const fs::path root = fs::path(ORVANE_BINARY_DIR) / "bench-media";
    const fs::path resources = root / "resources";
    fs::create_directories(resources / "resources" / "whisper");
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        const fs::path link = resources / "resources" / "whisper" / tool;
        if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(fs::path("/usr/bin") / tool, link);
    }
    const fs::path source = recording(root);
    const fs::path out = root / "out";
    fs::create_directories(out);
    BenchApp app(resources);

    const auto ranges = story(passages, 27);
    const double seconds = story_seconds(ranges);
    std::printf("cores: %u; %zu passages of 2-8 s, %.1f s of story, from %s\n", std::thread::hardware_concurrency(),
                ranges.size(), seconds, source.filename().c_str());

    // The render against the plain tool doing the same work once, round after round.
    struct Comparison {
        bool wanted;
        const char* plain_name;
        std::function<Measured()> plain;
        const char* render_name;
        std::function<Measured()> render;
        const char* ratio_name;
        double target;
        std::vector<double> ratios;
        std::vector<double> processor_ratios;
    };
    Comparison comparisons[] = {
        {video_wanted, "plain encode", [&] { return plain_encode(source, seconds, out / "plain.mp4"); }, "MP4 render",
         [&] { return render(app, media::render_video_blocking, source, ranges, out / "story.mp4"); },
         "MP4 render / plain encode:    ", 1.25, {}, {}},
        {audio_wanted, "plain extraction", [&] { return plain_extraction(source, seconds, out / "plain.wav"); },
         "WAV render", [&] { return render(app, media::render_audio_blocking, source, ranges, out / "story.wav"); },
         "WAV render / plain extraction:", 2, {}, {}},
    };
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d (load average %s)\n", round, load_average().c_str());
        for (Comparison& comparison : comparisons) {
            if (!comparison.wanted) continue;
            Measured plain;
            Measured rendered;
            if (round % 2) {
                plain = comparison.plain();
                rendered = comparison.render();
            } else {
                rendered = comparison.render();
                plain = comparison.plain();
            }
            print_row(comparison.plain_name, plain);
            print_row(comparison.render_name, rendered);
            ok = ok && plain.ok && rendered.ok;
            comparison.ratios.push_back(rendered.seconds / plain.seconds);
            comparison.processor_ratios.push_back(rendered.processor_seconds / plain.processor_seconds);
        }
        std::fflush(stdout);
    }
    for (const Comparison& comparison : comparisons) {
        if (!comparison.wanted) continue;
        std::printf("%s %.2f (median of %d; target at most %.2f); processor time %.2f\n", comparison.ratio_name,
                    median(comparison.ratios), rounds, comparison.target, median(comparison.processor_ratios));
    }

    if (!keep) {
        std::error_code ignored;
        fs::remove_all(out, ignored);
    }
    return ok ? 0 : 1;
}
