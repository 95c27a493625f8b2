#pragma once
// The arithmetic and texts of a render, free of processes and files: frame resolution,
// expected durations, the per-passage filter chains, the checks of the finished files and
// the locale-free number texts that go into tool arguments.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "media/render/render_range.hpp"
#include "media/time/time_span.hpp"
#include "media/time/units.hpp"

namespace media {

// ---- numbers written into arguments and messages (never through the locale) ----

/** Exactly nine digits after the point: 10 → "10.000000000". */
std::string fixed_nine(double value);
/** Exactly two digits after the point, for messages; NaN → "NaN", infinities → "inf"/"-inf". */
std::string fixed_two(double value);
/** The shortest text that reads back as `value`, without exponent: 25 → "25". */
std::string shortest_fixed(double value);

// ---- frames ----

/** The export frame rate: `requested` when finite and above 0, else 25. */
FrameRate effective_frame_rate(double requested);

/**
 * The rate the frames are laid on: an export rate within 0.01 of 24000/1001, 30000/1001 or
 * 60000/1001 (23.976, 29.97, 59.94 as the page offers them) is that exact rate, as the
 * XML export reads it; any other rate is itself. Frame numbers are still counted at the
 * export rate as given, so a frame number names the same picture in every export.
 */
FrameRate frame_grid_rate(FrameRate export_rate);

/**
 * ⌊x⌋ and ⌈x⌉ of a frame count, where a value within 1e-9 frames (or a few units in the
 * last place of a large count) of a whole number counts as it: seconds × rate lands a
 * hair beside the intended frame (1.16 × 25 = 28.999999999999996), and the page snaps
 * its frames the same way.
 */
double floor_tolerant(double frames);
double ceil_tolerant(double frames);

/**
 * The frames of one range at `fps`: the given frames, else ⌊max(start,0)·fps⌋ and
 * ⌈max(end,start)·fps⌉ (tolerant, saturating); then the start is raised to 0 and the end
 * to at least the unraised start + 1.
 */
FrameSpan resolve_frames(const RenderRange& range, FrameRate fps);

/** Σ (end − start) ÷ fps, each difference taken in integers, added in order. */
double expected_video_seconds(const std::vector<FrameSpan>& spans, FrameRate fps);
/** Σ (end − start) over the ranges, in order. */
double expected_audio_seconds(const std::vector<RenderRange>& ranges);

// ---- cuts and filter graphs ----

/** Sample rate of every rendered sound. */
inline constexpr int kRenderSampleRate = 48000;

/** One passage read from its own seeked input: `-ss start -t duration -i source`. */
struct SourceCut {
    TimeSpan read;  // seconds of the recording the input reads
    // Length of the passage's sound at 48 kHz: each cut of the story lands on the sample
    // nearest its place on the story's time line, and what the recording lacks is
    // silence, so no passage ever moves the ones after it.
    Samples samples;
    // Time read before the start (video only): at a rate other than the recording's, the
    // source frame nearest a passage's first frame can lie up to half a source frame before
    // the passage. A tenth of a second, or all there is before the start when that is less;
    // the pieces drop it again.
    Seconds lead{0};
    // Length of the passage's picture in frames of the export rate (video only).
    Frames frames;
};

/**
 * Audio render: each range from max(start, 0) for end − start (the duration is never
 * shortened), placed after the ones before it.
 */
std::vector<SourceCut> audio_cuts(const std::vector<RenderRange>& ranges);
/**
 * Video render: each span from start ÷ rate for (end − start) ÷ rate, on the grid `rate`,
 * read from up to 0.1 s before it.
 */
std::vector<SourceCut> video_cuts(const std::vector<FrameSpan>& spans, FrameRate rate);

/** Where a cut's sound lies among the stretches of the recording that are read. */
struct StretchPlace {
    std::size_t stretch = 0;
    Samples offset;  // from the stretch's first sample to the cut's
};

/**
 * The stretches of the recording a story's sound is read from, in recording order, each a
 * cut of its own whose samples hold all of its cuts, and the place of every cut in them.
 */
struct SoundStretches {
    std::vector<SourceCut> stretches;
    std::vector<StretchPlace> places;  // one per cut, in story order
};

/**
 * The cuts in recording order, those that overlap or lie at most `gap_seconds` apart read
 * as one stretch: opening one more input of the recording costs the converter as much as
 * decoding some seconds of sound, and a stretch read once serves passages that overlap or
 * come in any order. A stretch is written whole, the sound between its cuts too (cheaper
 * than splitting it inside the converter, whose cost grows with the branches of its
 * graph), so the files hold at most `gap_seconds` more per cut than the story. Each
 * stretch reads a millisecond past its last cut, so rounding never leaves a cut's last
 * sample to the padding.
 */
SoundStretches sound_stretches(const std::vector<SourceCut>& cuts, double gap_seconds);

/**
 * The input options of every cut, one seeked input each, in order, each preceded by
 * `input_options` (such as "-threads 2": only one input decodes at a time, but every
 * decoder keeps its frame buffers for the whole run).
 */
std::vector<std::string> seeked_inputs(const std::vector<SourceCut>& cuts, const std::string& source_argument,
                                       const std::vector<std::string>& input_options = {});

/**
 * Whether a file's first box is one a QuickTime or ISO media file (MOV, MP4, M4A) begins
 * with, from its first eight bytes. Such a file's index holds every stream's parameters
 * and timing, so the converter need not read and decode the start of its streams to learn
 * them, as it does for each input otherwise.
 */
bool starts_like_quicktime(std::string_view first_bytes);

/** "[i:N]" for the chosen container stream, else "[i:a:0]" (the input's first audio stream). */
std::string audio_input_label(std::size_t input, std::optional<std::uint64_t> audio_stream);

/** Audio graph over one input per cut; its output pad is [a]. */
std::string audio_graph(const std::vector<SourceCut>& cuts, std::optional<std::uint64_t> audio_stream);
/**
 * Picture graph over one input per cut, whole frames on the grid `rate`; its output pad is
 * [v]. Each cut gives exactly its frames, every one the source frame nearest its time (the
 * later at a tie), the last source frame repeated where the recording ends first.
 */
std::string picture_graph(const std::vector<SourceCut>& cuts, FrameRate rate);
/**
 * Video graph over one input per cut; its output pads are [v] and [a]. Picture and sound
 * are joined apart, so that each lasts exactly its own length: a picture that runs short
 * stays short (and is refused) instead of being stretched by the sound.
 */
std::string video_graph(const std::vector<SourceCut>& cuts, FrameRate rate, std::optional<std::uint64_t> audio_stream);

/** Consecutive groups of at most `per_batch` indexes covering 0..count-1 in order. */
std::vector<std::vector<std::size_t>> batches(std::size_t count, std::size_t per_batch);

// ---- files ----

/** The destination with its extension replaced by `partial_extension` ("partial.mp4"). */
std::filesystem::path partial_path(const std::filesystem::path& destination, std::string_view partial_extension);

/** The audio file passes when its duration is above 0 and within 0.1 s of the expected one. */
base::Result<void> check_audio_duration(double measured, double expected);
/**
 * The video file passes when its duration is above 0 and within one frame plus one AAC
 * frame (1,024 samples at 48 kHz) of the expected one; a NaN never passes.
 */
base::Result<void> check_video_duration(double measured, double expected, FrameRate fps);

/** A line of a concat-demuxer list naming `file_name` (a plain name of ours). */
std::string concat_list_entry(const std::string& file_name, std::optional<double> duration_seconds);

}  // namespace media
