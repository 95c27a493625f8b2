// Story rendering on a long 1080p recording: wall time against one plain encode of the
// same length, peak memory of the converter processes, and the cost per output second
// of many short passages against a few long ones.
//
//   bench_render [--minutes N] [--same-total SECONDS] [--keep]
//
// The generated source is kept in <build>/bench-media between runs.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/app_handle.hpp"
#include "base/process/child_process.hpp"
#include "media/render/story_render.hpp"

namespace fs = std::filesystem;

namespace {

constexpr double kFps = 25;

class BenchApp final : public base::AppHandle {
public:
    explicit BenchApp(fs::path resources) : resources_(std::move(resources)) {}
    void emit(std::string_view, const base::Json&) override { ++events; }
    base::Result<fs::path> local_data_folder() const override { return resources_; }
    base::Result<fs::path> cache_folder() const override { return resources_; }
    base::Result<fs::path> resource_folder() const override { return resources_; }
    base::Result<fs::path> home_folder() const override { return resources_; }
    std::atomic<int> events{0};

private:
    fs::path resources_;
};

bool run(const std::vector<std::string>& arguments) {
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
    /** Highest sum of VmRSS over the children alive at one moment, in KiB. */
    long peak_sum_kib() const { return peak_sum_; }
    /** Highest VmHWM that one child reported, in KiB. */
    long peak_single_kib() const { return peak_single_; }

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
            long sum = 0;
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
                const std::string name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
                const std::string status = read_status(entry.path() / "status");
                const auto ppid = status.find("PPid:\t");
                if (ppid == std::string::npos) continue;
                if (status.compare(ppid + 6, parent.size() + 1, parent + "\n") != 0) continue;
                sum += field_kib(status, "VmRSS:");
                peak_single_ = std::max(peak_single_, field_kib(status, "VmHWM:"));
            }
            peak_sum_ = std::max(peak_sum_, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::atomic<bool> running_{true};
    long peak_sum_ = 0;
    long peak_single_ = 0;
    std::thread thread_;
};

struct Measured {
    double seconds = 0;
    long peak_sum_kib = 0;
    long peak_single_kib = 0;
    bool ok = false;
};

template <typename Work>
Measured measure(Work work) {
    MemorySampler sampler;
    const auto started = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sampler.stop();
    return {seconds, sampler.peak_sum_kib(), sampler.peak_single_kib(), ok};
}

// `count` passages that add up to about `total` seconds, spread over the recording and
// shuffled out of recording order, at whole frames.
std::vector<media::RenderRange> story(std::size_t count, double total, double source_seconds, unsigned seed) {
    std::mt19937 random(seed);
    const double slot = source_seconds / static_cast<double>(count);
    const double mean = total / static_cast<double>(count);
    std::uniform_real_distribution<double> length(mean * 0.5, mean * 1.5);
    std::vector<media::RenderRange> ranges;
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = std::min(length(random), slot * 0.9);
        std::uniform_real_distribution<double> offset(0, slot - seconds);
        const auto first = static_cast<std::int64_t>(std::llround((i * slot + offset(random)) * kFps));
        const auto last = first + std::max<std::int64_t>(1, std::llround(seconds * kFps));
        ranges.push_back({first / kFps, last / kFps, first, last});
    }
    std::shuffle(ranges.begin(), ranges.end(), random);
    return ranges;
}

double story_seconds(const std::vector<media::RenderRange>& ranges) {
    double total = 0;
    for (const auto& range : ranges) total += static_cast<double>(*range.end_frame - *range.start_frame) / kFps;
    return total;
}

Measured render(BenchApp& app, const fs::path& source, const std::vector<media::RenderRange>& ranges,
                const fs::path& output) {
    return measure([&] {
        const auto rendered = media::render_video_blocking(
            app, media::RenderRequest{source.string(), ranges, output.string(), std::nullopt, kFps});
        if (!rendered) std::fprintf(stderr, "render failed: %s\n", rendered.error().c_str());
        return static_cast<bool>(rendered);
    });
}

// One encode of a file as long as the story, with the render's encoder settings.
Measured floor_encode(const fs::path& source, double seconds, const fs::path& output) {
    char length[64];
    std::snprintf(length, sizeof length, "%.6f", seconds);
    return measure([&] {
        return run({"-y", "-nostats", "-loglevel", "error", "-t", length, "-i", "file:" + source.string(), "-map",
                    "0:v:0", "-map", "0:a:0", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-b:v", "20M", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-r", "25.000000000",
                    "file:" + output.string()});
    });
}

void print(const char* name, const Measured& measured, double output_seconds) {
    std::printf("%-34s %8.1f s wall  %7.3f s per output second  peak RSS of children %6.0f MiB (largest one %6.0f MiB)%s\n",
                name, measured.seconds, measured.seconds / output_seconds, measured.peak_sum_kib / 1024.0,
                measured.peak_single_kib / 1024.0, measured.ok ? "" : "  FAILED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 20;
    bool keep = false;
    double same_total = 300;  // 200 passages of 1.5 s on average, 10 of 30 s
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--same-total") == 0 && i + 1 < argc) same_total = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) minutes = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    }
    const double source_seconds = minutes * 60.0;
    const fs::path root = fs::path(ORVANE_BINARY_DIR) / "bench-media";
    const fs::path resources = root / "resources";
    fs::create_directories(resources / "resources" / "whisper");
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        const fs::path link = resources / "resources" / "whisper" / tool;
        if (!fs::exists(link)) fs::create_symlink(fs::path("/usr/bin") / tool, link);
    }

    // A talking-head stand-in: a moving test picture, 2-second key-frame interval (as
    // cameras write), stereo tone.
    const fs::path source = root / ("source-1080p25-" + std::to_string(minutes) + "min.mp4");
    if (!fs::exists(source)) {
        std::printf("generating %d-minute 1080p source…\n", minutes);
        std::fflush(stdout);
        const fs::path partial = root / "source.partial.mp4";
        const std::string length = std::to_string(minutes * 60);
        if (!run({"-y", "-nostats", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=25:duration=" + length, "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000:duration=" + length, "-ac", "2", "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest",
                  partial.string()})) {
            return 1;
        }
        fs::rename(partial, source);
    }

    const fs::path out = root / "out";
    fs::create_directories(out);
    BenchApp app(resources);
    std::printf("cores: %u, source: %s\n", std::thread::hardware_concurrency(), source.filename().c_str());

    const auto fifty = story(50, 250, source_seconds, 1);
    const double fifty_seconds = story_seconds(fifty);
    std::printf("\n50 shuffled passages, %.1f s of story\n", fifty_seconds);
    const Measured floor = floor_encode(source, fifty_seconds, out / "floor.mp4");
    print("floor: one encode of that length", floor, fifty_seconds);
    const Measured fifty_render = render(app, source, fifty, out / "story-50.mp4");
    print("render of 50 passages", fifty_render, fifty_seconds);
    std::printf("render / floor: %.2f\n", fifty_render.seconds / floor.seconds);

    const auto ten = story(10, same_total, source_seconds, 2);
    const auto two_hundred = story(200, same_total, source_seconds, 3);
    const double ten_seconds = story_seconds(ten);
    const double two_hundred_seconds = story_seconds(two_hundred);
    std::printf("\nsame total length: 10 passages (%.1f s) against 200 passages (%.1f s)\n", ten_seconds,
                two_hundred_seconds);
    const Measured ten_render = render(app, source, ten, out / "story-10.mp4");
    print("render of 10 passages", ten_render, ten_seconds);
    const Measured many_render = render(app, source, two_hundred, out / "story-200.mp4");
    print("render of 200 passages", many_render, two_hundred_seconds);
    std::printf("time per output second, 200 / 10: %.2f\n",
                (many_render.seconds / two_hundred_seconds) / (ten_render.seconds / ten_seconds));

    if (!keep) {
        std::error_code ignored;
        fs::remove_all(out, ignored);
    }
    return fifty_render.ok && ten_render.ok && many_render.ok ? 0 : 1;
}
