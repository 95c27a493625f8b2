#include "media/render/story_render.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/files/atomic_write.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "base/process/file_argument.hpp"
#include "base/resource_tools.hpp"
#include "media/render/render_plan.hpp"

namespace media {

namespace fs = std::filesystem;

base::Json to_json(const VideoRender& render) {
    return base::Json{{"path", render.path}, {"durationSeconds", render.duration_seconds}};
}

namespace {

enum class Kind { Audio, Video };

// The user-facing texts of one kind of render.
struct Texts {
    const char* source_missing;
    const char* no_ranges;
    const char* bad_range;
    const char* invalid_destination;
    const char* start_failed;
    const char* finish_failed;
    const char* converter_failed;
    const char* validate_failed;
    const char* stage;
    const char* partial_extension;
};

constexpr Texts kAudioTexts{
    "Choose the source recording before exporting audio.",
    "This version has no usable passages to export.",
    "This version has no usable passages to export.",
    "Invalid audio destination.",
    "Could not start audio export: ",
    "Could not finish audio export: ",
    "Audio export failed. Confirm the selected source includes the chosen audio track, then try again.",
    "Could not validate the finished audio: ",
    "Preparing audio\u2026",
    "partial.wav",
};

constexpr Texts kVideoTexts{
    "Choose the source video before exporting a video.",
    "This version has no usable passages to render.",
    "This version contains an invalid source range.",
    "Invalid video destination.",
    "Could not start video export: ",
    "Could not finish video export: ",
    "Video export failed. Confirm the selected source video includes picture and audio, then try again.",
    "Could not validate the finished video: ",
    "Preparing source video\u2026",
    "partial.mp4",
};

// Share of the progress bar taken by the final join of a segmented render.
constexpr double kVideoJoinShare = 0.05;
constexpr double kAudioJoinShare = 0.02;

const std::vector<std::string> kConverterPrefix{"-y", "-nostats", "-loglevel", "error", "-progress", "pipe:1"};
const std::vector<std::string> kVideoEncoder{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                             "-b:v", "20M"};
const std::vector<std::string> kAacEncoder{"-c:a", "aac", "-b:a", "192k"};
const std::vector<std::string> kPcmEncoder{"-ar", "48000", "-c:a", "pcm_s24le"};

using base::file_argument;

void append(std::vector<std::string>& to, const std::vector<std::string>& items) {
    to.insert(to.end(), items.begin(), items.end());
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool is_regular_file(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool usable_range(const RenderRange& range) {
    return std::isfinite(range.start) && std::isfinite(range.end) && range.end > range.start;
}

// The destination as an absolute path, or nothing when it has no parent folder (empty,
// the root, or a path containing NUL). Trailing separators name the last component.
std::optional<fs::path> destination_path(const std::string& output_path) {
    if (output_path.empty() || output_path.find('\0') != std::string::npos) return std::nullopt;
    std::string trimmed = output_path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.find_first_not_of('/') == std::string::npos) return std::nullopt;
    std::error_code failure;
    fs::path absolute = fs::absolute(fs::path(trimmed), failure);
    if (failure) return std::nullopt;
    return absolute;
}

// Emits render-progress with percents that only rise, across every converter run.
class ProgressReporter {
public:
    explicit ProgressReporter(base::AppHandle& app) : app_(app) {}

    void stage(double percent, const char* stage) {
        app_.emit(kRenderProgressEvent, base::Json{{"percent", percent}, {"stage", stage}});
    }

    // The converter run about to start covers `share` of the whole, after `before`.
    void begin_run(double before, double share, double expected_seconds) {
        before_ = before;
        share_ = share;
        expected_ = expected_seconds;
    }

    void line(std::string_view text) {
        const auto run_percent = progress_percent(text, expected_);
        if (!run_percent) return;
        const double overall = std::min(before_ * 100.0 + share_ * *run_percent, 99.0);
        highest_ = std::max(highest_, overall);
        app_.emit(kRenderProgressEvent, base::Json{{"percent", highest_}});
    }

private:
    base::AppHandle& app_;
    double before_ = 0;
    double share_ = 1;
    double expected_ = 1;
    double highest_ = 0;
};

struct RunEnd {
    enum class Kind { Finished, StartFailed, WaitFailed, Failed } kind = Kind::Finished;
    std::string os_text;
};

// One converter run; its progress lines are read to the end of its output.
RunEnd run_converter(const fs::path& ffmpeg, std::vector<std::string> arguments, ProgressReporter& progress) {
    base::ChildOptions options;
    options.program = ffmpeg;
    options.arguments = std::move(arguments);
    options.output = base::ChildOptions::Output::Capture;
    auto outcome = base::run_child_lines(options, [&](base::Stream stream, const std::string& line) {
        if (stream == base::Stream::Output) progress.line(line);
    });
    if (!outcome) return RunEnd{RunEnd::Kind::StartFailed, outcome.error()};
    if (outcome->wait_error_number) return RunEnd{RunEnd::Kind::WaitFailed, base::os_error_text(*outcome->wait_error_number)};
    if (!outcome->succeeded()) return RunEnd{RunEnd::Kind::Failed, {}};
    return RunEnd{};
}

// The prober's standard output for `arguments`, or the operating-system error text.
base::Result<std::string> run_prober(const fs::path& ffprobe, std::vector<std::string> arguments) {
    base::ChildOptions options;
    options.program = ffprobe;
    options.arguments = std::move(arguments);
    auto outcome = OV_TRY(base::run_child(options));
    if (outcome.wait_error_number) return base::error(base::os_error_text(*outcome.wait_error_number));
    return std::move(outcome.standard_output);
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// The container duration of a finished file; output that is no number counts as 0.
base::Result<double> measure_duration(const fs::path& ffprobe, const fs::path& file) {
    const std::string output = OV_TRY(run_prober(
        ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file_argument(file)}));
    return parse_float(trim(output)).value_or(0.0);
}

// The exact length of a segment's picture, from its tick count and time base; nothing
// when the segment holds no picture.
base::Result<std::optional<double>> measure_picture(const fs::path& ffprobe, const fs::path& file) {
    const std::string output = OV_TRY(run_prober(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                           "stream=duration_ts,time_base", "-of", "default=nw=1",
                                                           file_argument(file)}));
    std::optional<double> ticks;
    std::optional<double> numerator;
    std::optional<double> denominator;
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.starts_with("duration_ts=")) ticks = parse_float(line.substr(12));
        if (line.starts_with("time_base=")) {
            const std::string_view base = line.substr(10);
            const auto slash = base.find('/');
            if (slash == std::string_view::npos) continue;
            numerator = parse_float(base.substr(0, slash));
            denominator = parse_float(base.substr(slash + 1));
        }
    }
    if (!ticks || !numerator || !denominator || !(*denominator > 0) || !(*ticks > 0)) return std::optional<double>{};
    return std::optional<double>(*ticks * *numerator / *denominator);
}

// A private folder for the segments of one render beside its destination (same disk),
// removed with everything in it whatever the outcome.
class SegmentFolder {
public:
    static base::Result<SegmentFolder> create(const fs::path& destination) {
        std::string pattern =
            (destination.parent_path() / ("." + destination.filename().string() + ".segments-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return base::error(base::os_error_text(errno));
        return SegmentFolder(fs::path(pattern));
    }
    SegmentFolder(SegmentFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    SegmentFolder(const SegmentFolder&) = delete;
    SegmentFolder& operator=(const SegmentFolder&) = delete;
    SegmentFolder& operator=(SegmentFolder&&) = delete;
    ~SegmentFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    explicit SegmentFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Everything a render needs once its arguments have been checked.
struct Plan {
    Kind kind;
    const Texts& texts;
    std::string source_argument;
    fs::path destination;
    fs::path partial;
    std::vector<SourceCut> cuts;
    double fps = 25;  // video only
    double expected = 0;
    std::optional<std::uint64_t> audio_stream;
    std::size_t per_batch = 1;
};

std::string graph_for(const Plan& plan, const std::vector<SourceCut>& cuts) {
    return plan.kind == Kind::Video ? video_graph(cuts, plan.fps, plan.audio_stream)
                                    : audio_graph(cuts, plan.audio_stream);
}

double cuts_seconds(const std::vector<SourceCut>& cuts) {
    double total = 0;
    for (const SourceCut& cut : cuts) total += cut.duration;
    return total;
}

// Arguments of a run that reads `cuts` from their own inputs into `outputs`.
std::vector<std::string> cutting_run(const Plan& plan, const std::vector<SourceCut>& cuts,
                                     const std::vector<std::string>& outputs) {
    std::vector<std::string> arguments = kConverterPrefix;
    // Two decoding threads per input keep the picture decoders small enough for a batch of
    // twenty passages and still ahead of the encoder.
    const auto decoder_threads = plan.kind == Kind::Video ? std::optional<int>(2) : std::nullopt;
    append(arguments, seeked_inputs(cuts, plan.source_argument, decoder_threads));
    append(arguments, {"-filter_complex", graph_for(plan, cuts)});
    append(arguments, outputs);
    return arguments;
}

std::vector<std::string> final_outputs(const Plan& plan) {
    std::vector<std::string> outputs;
    if (plan.kind == Kind::Video) {
        append(outputs, {"-map", "[v]", "-map", "[a]"});
        append(outputs, kVideoEncoder);
        append(outputs, kAacEncoder);
        append(outputs, {"-movflags", "+faststart", "-r", fixed_nine(plan.fps)});
    } else {
        append(outputs, {"-map", "[a]"});
        append(outputs, kPcmEncoder);
    }
    outputs.push_back(file_argument(plan.partial));
    return outputs;
}

// What a failed converter run means for the render, with the partial file handled as the
// failure requires.
base::Error run_failure(const Plan& plan, const RunEnd& end) {
    switch (end.kind) {
        case RunEnd::Kind::StartFailed:
            return base::error(plan.texts.start_failed + end.os_text);
        case RunEnd::Kind::WaitFailed:
            return base::error(plan.texts.finish_failed + end.os_text);
        case RunEnd::Kind::Failed:
        case RunEnd::Kind::Finished:
            break;
    }
    remove_quietly(plan.partial);
    return base::error(plan.texts.converter_failed);
}

// Renders the plan into its partial file with one converter run per batch of passages.
base::Result<void> convert(base::AppHandle& app, const Plan& plan, ProgressReporter& progress) {
    const fs::path ffmpeg = OV_TRY(base::tool(app, "ffmpeg"));
    const auto groups = batches(plan.cuts.size(), plan.per_batch);

    if (groups.size() == 1) {
        progress.begin_run(0, 1, plan.expected);
        const RunEnd end = run_converter(ffmpeg, cutting_run(plan, plan.cuts, final_outputs(plan)), progress);
        if (end.kind != RunEnd::Kind::Finished) return run_failure(plan, end);
        return {};
    }

    // Segments are measured as they are made, so the prober must be there before any work.
    const fs::path ffprobe = OV_TRY(base::tool(app, "ffprobe"));
    auto folder = SegmentFolder::create(plan.destination);
    if (!folder) return base::error(plan.texts.start_failed + folder.error());

    const double join_share = plan.kind == Kind::Video ? kVideoJoinShare : kAudioJoinShare;
    const double total = cuts_seconds(plan.cuts);
    std::string picture_list;
    std::string sound_list;
    double done = 0;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        std::vector<SourceCut> cuts;
        for (std::size_t cut : groups[index]) cuts.push_back(plan.cuts[cut]);
        const std::string name = "segment-" + std::to_string(index);
        const fs::path sound = folder->path() / (name + ".wav");
        const fs::path picture = folder->path() / (name + ".mp4");

        std::vector<std::string> outputs;
        if (plan.kind == Kind::Video) {
            append(outputs, {"-map", "[v]"});
            append(outputs, kVideoEncoder);
            append(outputs, {"-r", fixed_nine(plan.fps), file_argument(picture)});
        }
        append(outputs, {"-map", "[a]"});
        append(outputs, kPcmEncoder);
        outputs.push_back(file_argument(sound));

        const double seconds = cuts_seconds(cuts);
        progress.begin_run((1 - join_share) * done / total, (1 - join_share) * seconds / total, seconds);
        const RunEnd end = run_converter(ffmpeg, cutting_run(plan, cuts, outputs), progress);
        if (end.kind != RunEnd::Kind::Finished) return run_failure(plan, end);
        done += seconds;

        sound_list += concat_list_entry(name + ".wav", std::nullopt);
        if (plan.kind == Kind::Video) {
            // The join places each segment after the previous one by the listed length; the
            // picture's own exact length keeps every frame on the export rate's grid.
            auto length = measure_picture(ffprobe, picture);
            if (!length) return base::error(plan.texts.validate_failed + length.error());
            if (*length) picture_list += concat_list_entry(name + ".mp4", **length);
        }
    }

    const fs::path sound_list_file = folder->path() / "sound.txt";
    const fs::path picture_list_file = folder->path() / "picture.txt";
    if (auto written = base::write_file_atomically(sound_list_file, sound_list); !written) {
        return base::error(plan.texts.start_failed + written.error());
    }
    std::vector<std::string> arguments = kConverterPrefix;
    if (plan.kind == Kind::Video) {
        // A story whose every passage lies past the end of the recording has no picture.
        if (picture_list.empty()) return base::error("The rendered video could not be validated.");
        if (auto written = base::write_file_atomically(picture_list_file, picture_list); !written) {
            return base::error(plan.texts.start_failed + written.error());
        }
        append(arguments, {"-f", "concat", "-i", file_argument(picture_list_file), "-f", "concat", "-i",
                           file_argument(sound_list_file), "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
        append(arguments, kAacEncoder);
        append(arguments, {"-movflags", "+faststart"});
    } else {
        append(arguments, {"-f", "concat", "-i", file_argument(sound_list_file), "-map", "0:a:0", "-c", "copy"});
    }
    arguments.push_back(file_argument(plan.partial));
    progress.begin_run(1 - join_share, join_share, plan.expected);
    const RunEnd end = run_converter(ffmpeg, std::move(arguments), progress);
    if (end.kind != RunEnd::Kind::Finished) return run_failure(plan, end);
    return {};
}

base::Result<VideoRender> render(base::AppHandle& app, const RenderRequest& request, Kind kind,
                                 const RenderBatching& batching) {
    const Texts& texts = kind == Kind::Video ? kVideoTexts : kAudioTexts;

    if (!is_regular_file(request.source_path)) return base::error(texts.source_missing);
    if (request.ranges.empty()) return base::error(texts.no_ranges);
    if (!std::all_of(request.ranges.begin(), request.ranges.end(), usable_range)) return base::error(texts.bad_range);

    const auto destination = destination_path(request.output_path);
    if (!destination) return base::error(texts.invalid_destination);
    std::error_code failure;
    fs::create_directories(destination->parent_path(), failure);
    if (failure) return base::error("Could not create the export folder: " + base::os_error_text(failure));
    // A folder at the destination would only refuse the final rename, after the whole
    // render; refuse it first with the same text, so nothing is rendered in vain.
    if (fs::is_directory(*destination, failure)) return base::error(texts.finish_failed + base::os_error_text(EISDIR));

    std::error_code absolute_failure;
    const fs::path source = fs::absolute(fs::path(request.source_path), absolute_failure);
    Plan plan{kind, texts, file_argument(source), *destination, partial_path(*destination, texts.partial_extension)};
    plan.audio_stream = request.audio_stream;
    remove_quietly(plan.partial);

    if (kind == Kind::Video) {
        plan.fps = effective_frame_rate(request.fps);
        std::vector<FrameSpan> spans;
        for (const RenderRange& range : request.ranges) spans.push_back(resolve_frames(range, plan.fps));
        for (const FrameSpan& span : spans) plan.cuts.push_back(video_cut(span, plan.fps));
        plan.expected = expected_video_seconds(spans, plan.fps);
        plan.per_batch = batching.video_ranges_per_batch;
    } else {
        for (const RenderRange& range : request.ranges) plan.cuts.push_back(audio_cut(range));
        plan.expected = expected_audio_seconds(request.ranges);
        plan.per_batch = batching.audio_ranges_per_batch;
    }

    ProgressReporter progress(app);
    progress.stage(1.0, texts.stage);
    OV_TRY_VOID(convert(app, plan, progress));
    if (kind == Kind::Video) progress.stage(99.0, "Validating\u2026");

    const fs::path ffprobe = OV_TRY(base::tool(app, "ffprobe"));
    const auto measured = measure_duration(ffprobe, plan.partial);
    if (!measured) return base::error(texts.validate_failed + measured.error());
    const double duration = *measured;
    const auto accepted = kind == Kind::Audio ? check_audio_duration(duration, plan.expected)
                                              : check_video_duration(duration, plan.expected, plan.fps);
    if (!accepted) {
        remove_quietly(plan.partial);
        return base::error(accepted.error());
    }

    fs::rename(plan.partial, plan.destination, failure);
    if (failure) return base::error(texts.finish_failed + base::os_error_text(failure));
    return VideoRender{base::repair_utf8(request.output_path), duration};
}

}  // namespace

base::Result<VideoRender> render_audio_blocking(base::AppHandle& app, const RenderRequest& request,
                                                const RenderBatching& batching) {
    return render(app, request, Kind::Audio, batching);
}

base::Result<VideoRender> render_video_blocking(base::AppHandle& app, const RenderRequest& request,
                                                const RenderBatching& batching) {
    return render(app, request, Kind::Video, batching);
}

}  // namespace media
