#include "media/render/story_render.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <system_error>

#include "base/files/atomic_write.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"
#include "base/process/file_argument.hpp"
#include "base/resource_tools.hpp"
#include "media/converter/converter_run.hpp"
#include "media/render/mp4_file.hpp"
#include "media/render/render_plan.hpp"
#include "media/render/segment_folder.hpp"
#include "media/render/wav_file.hpp"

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

// Share of the progress bar taken by the final join of a segmented video; the sound's
// join is a copy of its samples, too quick to show.
constexpr double kVideoJoinShare = 0.05;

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

// Whether the recording begins as a QuickTime or ISO media file does.
bool source_is_quicktime(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    char first[8];
    const ssize_t got = ::read(descriptor, first, sizeof first);
    ::close(descriptor);
    return got == sizeof first && starts_like_quicktime(std::string_view(first, sizeof first));
}

bool usable_range(const RenderRange& range) { return range.seconds.is_proper(); }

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

// The length of a finished file from its own header: the movie header of an MP4, the
// samples' chunk of a WAV, where the prober reads it too. A file without a readable
// header counts as 0.
base::Result<double> measure_duration(Kind kind, const fs::path& file) {
    if (kind == Kind::Video) return OV_TRY(read_mp4_duration(file)).value_or(0.0);
    const auto layout = OV_TRY(read_wav_layout(file));
    return layout ? wav_seconds(*layout) : 0.0;
}

// Everything a render needs once its arguments have been checked.
struct Plan {
    Kind kind;
    const Texts& texts;
    std::string source_argument;
    fs::path destination;
    fs::path partial;
    std::vector<SourceCut> cuts;
    std::vector<Frames> frames;  // video only: each cut's frame count
    FrameRate frame_rate;        // video only: the grid the frames are laid on
    double expected = 0;
    std::optional<std::uint64_t> audio_stream;
    std::size_t per_batch = 1;
    std::size_t sound_per_batch = 1;
    double sound_gap_seconds = 0;
    bool source_is_quicktime = false;
};

// What one converter run cuts out of its inputs.
enum class Cutting { PictureAndSound, Picture, Sound };

std::string graph_for(const Plan& plan, Cutting cutting, const std::vector<SourceCut>& cuts) {
    switch (cutting) {
        case Cutting::PictureAndSound: return video_graph(cuts, plan.frame_rate, plan.audio_stream);
        case Cutting::Picture: return picture_graph(cuts, plan.frame_rate);
        case Cutting::Sound: break;
    }
    return audio_graph(cuts, plan.audio_stream);
}

double cuts_seconds(const std::vector<SourceCut>& cuts) {
    double total = 0;
    for (const SourceCut& cut : cuts) total += cut.read.duration();
    return total;
}

std::vector<SourceCut> cuts_of(const Plan& plan, const std::vector<std::size_t>& group) {
    std::vector<SourceCut> cuts;
    for (std::size_t cut : group) cuts.push_back(plan.cuts[cut]);
    return cuts;
}

// Arguments of a run that reads `cuts` from their own inputs into `outputs`.
std::vector<std::string> cutting_run(const Plan& plan, Cutting cutting, const std::vector<SourceCut>& cuts,
                                     const std::vector<std::string>& outputs) {
    std::vector<std::string> arguments = kConverterPrefix;
    std::vector<std::string> input_options;
    // Two decoding threads per input keep the picture decoders small enough for a batch of
    // twenty passages and still ahead of the encoder.
    if (cutting != Cutting::Sound) append(input_options, {"-threads", "2"});
    // Probing reads and decodes the start of every stream of every input, the larger part
    // of opening one; a QuickTime file's index already holds what it would learn.
    if (plan.source_is_quicktime) append(input_options, {"-probesize", "32", "-analyzeduration", "0"});
    append(arguments, seeked_inputs(cuts, plan.source_argument, input_options));
    append(arguments, {"-filter_complex", graph_for(plan, cutting, cuts)});
    append(arguments, outputs);
    return arguments;
}

std::vector<std::string> final_outputs(const Plan& plan) {
    std::vector<std::string> outputs;
    if (plan.kind == Kind::Video) {
        append(outputs, {"-map", "[v]", "-map", "[a]"});
        append(outputs, kVideoEncoder);
        append(outputs, kAacEncoder);
        append(outputs, {"-movflags", "+faststart", "-r", fixed_nine(plan.frame_rate.per_second)});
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

// The story's sound as one WAV file at `destination`: the stretches of the recording that
// hold its passages decoded in recording order, at most `per_run` inputs to a converter
// run, each run into its own file in `folder`; then every passage's samples copied out of
// those files in story order. No run holds decoded sound for a later passage, so memory
// stays bounded whatever the order, and passages that overlap are decoded once.
base::Result<void> render_sound(const fs::path& ffmpeg, const Plan& plan, std::size_t per_run,
                                const fs::path& folder, const fs::path& destination, RenderProgress* progress) {
    const SoundStretches read = sound_stretches(plan.cuts, plan.sound_gap_seconds);
    const auto groups = batches(read.stretches.size(), per_run);
    std::int64_t total = 0;
    for (const SourceCut& stretch : read.stretches) total += stretch.samples.count;
    // Each stretch's file and first sample there.
    std::vector<WavPiece> starts(read.stretches.size());
    std::int64_t done = 0;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        std::vector<SourceCut> stretches;
        const fs::path sound = folder / ("sound-" + std::to_string(index) + ".wav");
        std::int64_t samples = 0;
        for (std::size_t stretch : groups[index]) {
            stretches.push_back(read.stretches[stretch]);
            starts[stretch] = WavPiece{sound, static_cast<std::uint64_t>(samples), 0};
            samples += read.stretches[stretch].samples.count;
        }
        std::vector<std::string> outputs{"-map", "[a]"};
        append(outputs, kPcmEncoder);
        outputs.push_back(file_argument(sound));
        if (progress) {
            progress->begin_run(static_cast<double>(done) / static_cast<double>(total),
                                static_cast<double>(samples) / static_cast<double>(total),
                                static_cast<double>(samples) / kRenderSampleRate);
        }
        const RunEnd end = run_converter(ffmpeg, cutting_run(plan, Cutting::Sound, stretches, outputs), progress);
        if (!end.finished()) return run_failure(plan, end);
        done += samples;
    }
    std::vector<WavPiece> pieces;
    for (std::size_t cut = 0; cut < plan.cuts.size(); ++cut) {
        const StretchPlace& place = read.places[cut];
        const WavPiece& start = starts[place.stretch];
        pieces.push_back(WavPiece{start.file, start.first_frame + static_cast<std::uint64_t>(place.offset.count),
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(plan.cuts[cut].samples.count, 0))});
    }
    if (auto written = write_wav_pieces(pieces, destination); !written) {
        return base::error(plan.texts.finish_failed + written.error());
    }
    return {};
}

// The sound of a segmented video, encoded once for the whole story at `track`. It runs
// beside the picture's batches, so its encoding costs no time of its own.
base::Result<void> render_sound_track(const fs::path& ffmpeg, const Plan& plan, const fs::path& folder,
                                      const fs::path& track) {
    std::vector<std::string> arguments;
    if (plan.cuts.size() <= plan.sound_per_batch) {
        std::vector<std::string> outputs{"-map", "[a]"};
        append(outputs, kAacEncoder);
        outputs.push_back(file_argument(track));
        arguments = cutting_run(plan, Cutting::Sound, plan.cuts, outputs);
    } else {
        const fs::path sound = folder / "sound.wav";
        OV_TRY_VOID(render_sound(ffmpeg, plan, plan.sound_per_batch, folder, sound, nullptr));
        arguments = kConverterPrefix;
        append(arguments, {"-i", file_argument(sound), "-map", "0:a:0"});
        append(arguments, kAacEncoder);
        arguments.push_back(file_argument(track));
    }
    const RunEnd end = run_converter(ffmpeg, std::move(arguments), nullptr);
    if (!end.finished()) return run_failure(plan, end);
    return {};
}

// A segmented video: the picture in batches of passages into segments, the sound of the
// whole story beside them, then both joined into the partial file without re-encoding.
// Returns the frames the join wrote.
base::Result<std::optional<std::int64_t>> convert_video_in_segments(const fs::path& ffmpeg, const Plan& plan,
                                                                    RenderProgress& progress) {
    auto folder = SegmentFolder::create(plan.destination);
    if (!folder) return base::error(plan.texts.start_failed + folder.error());
    const fs::path track = folder->path() / "sound.m4a";
    // Declared after the folder, so that it is waited for before the folder is removed.
    auto sound = std::async(std::launch::async, [&] { return render_sound_track(ffmpeg, plan, folder->path(), track); });
    std::optional<base::Result<void>> sound_end;
    const auto sound_failed = [&](bool wait) {
        if (!sound_end && (wait || sound.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            sound_end = sound.get();
        }
        return sound_end && !*sound_end;
    };

    const auto groups = batches(plan.cuts.size(), plan.per_batch);
    const double total = cuts_seconds(plan.cuts);
    std::string picture_list;
    double done = 0;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        if (sound_failed(false)) return base::error(sound_end->error());
        const std::vector<SourceCut> cuts = cuts_of(plan, groups[index]);
        Frames frames{0};
        for (std::size_t cut : groups[index]) frames.count += plan.frames[cut].count;
        const std::string name = "segment-" + std::to_string(index) + ".mp4";
        std::vector<std::string> outputs{"-map", "[v]"};
        append(outputs, kVideoEncoder);
        append(outputs, {"-r", fixed_nine(plan.frame_rate.per_second), file_argument(folder->path() / name)});

        const double seconds = cuts_seconds(cuts);
        progress.begin_run((1 - kVideoJoinShare) * done / total, (1 - kVideoJoinShare) * seconds / total, seconds);
        const RunEnd end = run_converter(ffmpeg, cutting_run(plan, Cutting::Picture, cuts, outputs), &progress);
        if (!end.finished()) return run_failure(plan, end);
        done += seconds;
        // A segment without picture (every passage wholly past the end of the recording)
        // cannot be joined; the story's frame count refuses the render.
        if (end.frames.value_or(0) == 0) continue;
        // The join places each segment after the one before by its listed length: its
        // frames on the export rate's grid. A segment that came out short shows in the
        // frames the join writes.
        picture_list += concat_list_entry(name, plan.frame_rate.seconds(frames));
    }
    if (sound_failed(true)) return base::error(sound_end->error());
    if (picture_list.empty()) return base::error("The rendered video could not be validated.");

    const fs::path picture_list_file = folder->path() / "picture.txt";
    if (auto written = base::write_file_atomically(picture_list_file, picture_list); !written) {
        return base::error(plan.texts.start_failed + written.error());
    }
    std::vector<std::string> arguments = kConverterPrefix;
    append(arguments, {"-f", "concat", "-i", file_argument(picture_list_file), "-i", file_argument(track), "-map",
                       "0:v:0", "-map", "1:a:0", "-c", "copy", "-movflags", "+faststart"});
    arguments.push_back(file_argument(plan.partial));
    progress.begin_run(1 - kVideoJoinShare, kVideoJoinShare, plan.expected);
    const RunEnd end = run_converter(ffmpeg, std::move(arguments), &progress);
    if (!end.finished()) return run_failure(plan, end);
    return end.frames;
}

// Renders the plan into its partial file: one converter run, or batches of passages for
// a long story. For video, returns the frames written.
base::Result<std::optional<std::int64_t>> convert(base::AppHandle& app, const Plan& plan, RenderProgress& progress) {
    const fs::path ffmpeg = OV_TRY(base::tool(app, "ffmpeg"));
    if (plan.kind == Kind::Audio) {
        auto folder = SegmentFolder::create(plan.destination);
        if (!folder) return base::error(plan.texts.start_failed + folder.error());
        OV_TRY_VOID(render_sound(ffmpeg, plan, plan.per_batch, folder->path(), plan.partial, &progress));
        return std::optional<std::int64_t>{};
    }
    if (plan.cuts.size() > plan.per_batch) return convert_video_in_segments(ffmpeg, plan, progress);
    progress.begin_run(0, 1, plan.expected);
    const RunEnd end =
        run_converter(ffmpeg, cutting_run(plan, Cutting::PictureAndSound, plan.cuts, final_outputs(plan)), &progress);
    if (!end.finished()) return run_failure(plan, end);
    return end.frames;
}

// Measures the partial file against the timeline: its duration, and for video the frames
// written, since the sound is padded to the timeline and the file's length alone would not
// show a picture that ran short (a passage wholly past the end of the recording).
base::Result<double> validate(const Plan& plan, std::optional<std::int64_t> frames) {
    const auto measured = measure_duration(plan.kind, plan.partial);
    if (!measured) return base::error(plan.texts.validate_failed + measured.error());
    const double duration = *measured;
    auto accepted = plan.kind == Kind::Audio ? check_audio_duration(duration, plan.expected)
                                             : check_video_duration(duration, plan.expected, plan.frame_rate);
    if (accepted && plan.kind == Kind::Video) {
        accepted = frames.value_or(0) > 0
                       ? check_video_duration(plan.frame_rate.seconds(Frames{*frames}), plan.expected,
                                              plan.frame_rate)
                       : base::error("The rendered video could not be validated.");
    }
    if (!accepted) {
        remove_quietly(plan.partial);
        return base::error(accepted.error());
    }
    return duration;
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
    plan.sound_per_batch = batching.audio_ranges_per_batch;
    plan.sound_gap_seconds = batching.sound_gap_seconds;
    plan.source_is_quicktime = source_is_quicktime(request.source_path);
    remove_quietly(plan.partial);

    if (kind == Kind::Video) {
        // Frames are counted at the export rate as given and laid on its exact grid.
        const FrameRate export_rate = effective_frame_rate(request.fps);
        plan.frame_rate = frame_grid_rate(export_rate);
        std::vector<FrameSpan> spans;
        for (const RenderRange& range : request.ranges) spans.push_back(resolve_frames(range, export_rate));
        for (const FrameSpan& span : spans) plan.frames.push_back(span.duration());
        plan.cuts = video_cuts(spans, plan.frame_rate);
        plan.expected = expected_video_seconds(spans, plan.frame_rate);
        plan.per_batch = batching.video_ranges_per_batch;
    } else {
        plan.cuts = audio_cuts(request.ranges);
        plan.expected = expected_audio_seconds(request.ranges);
        plan.per_batch = batching.audio_ranges_per_batch;
    }
    plan.per_batch = std::max<std::size_t>(plan.per_batch, 1);
    plan.sound_per_batch = std::max<std::size_t>(plan.sound_per_batch, 1);

    RenderProgress progress(app);
    progress.stage(1.0, texts.stage);
    const auto frames = OV_TRY(convert(app, plan, progress));
    progress.flush();
    if (kind == Kind::Video) progress.stage(99.0, "Validating\u2026");
    const double duration = OV_TRY(validate(plan, frames));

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
