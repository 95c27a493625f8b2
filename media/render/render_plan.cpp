/*
 * Works out a render without running anything: which frames and samples each passage takes, the
 * FFmpeg arguments and filter graphs that cut and join them, and the checks on the finished
 * length. Video goes from resolve_frames through video_cuts to seeked_inputs and the graphs;
 * audio_cuts starts from the ranges in seconds. The graphs name inputs by their position in the
 * cuts, so inputs and graph must be built from the same cuts in the same order.
 */
#include "media/render/render_plan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace media {

namespace {

std::string to_text(double value, std::chars_format format, std::optional<int> precision) {
    // A fixed-notation double needs at most 309 integer digits plus the fraction.
    std::array<char, 400> buffer{};
    // to_chars ignores the locale, so the decimal sign is a point, as FFmpeg expects. Without a
    // precision it writes the fewest digits that read back as the same double.
    const auto written = precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, *precision)
                                   : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return std::string(buffer.data(), written.ptr);
}

// Casting a double outside the 64-bit range is undefined, so such values are clamped first. The
// upper test uses >= because 2^63 itself does not fit, while -2^63 does. Fractions are cut towards
// zero.
std::int64_t saturate(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Overflow gives the maximum whatever the sign of the step, which suits the one caller here: it
// adds 1.
std::int64_t saturating_add(std::int64_t value, std::int64_t step) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(value, step, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

}  // namespace

std::string fixed_nine(double value) { return to_text(value, std::chars_format::fixed, 9); }

std::string fixed_two(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return to_text(value, std::chars_format::fixed, 2);
}

std::string shortest_fixed(double value) { return to_text(value, std::chars_format::fixed, std::nullopt); }

// Zero, negative, infinite and NaN rates all become 25.
FrameRate effective_frame_rate(double requested) {
    return FrameRate{std::isfinite(requested) && requested > 0 ? requested : 25.0};
}

// A rate typed as 29.97 becomes exactly 30000/1001, while 30 lies about 0.03 away and stays as it
// is.
FrameRate frame_grid_rate(FrameRate export_rate) {
    // The XML export's test for an NTSC rate, so both name the same frames.
    constexpr double kNtscRates[] = {24000.0 / 1001, 30000.0 / 1001, 60000.0 / 1001};
    constexpr double kNtscTolerance = 0.01;
    for (double rate : kNtscRates) {
        if (std::fabs(export_rate.per_second - rate) <= kNtscTolerance) return FrameRate{rate};
    }
    return export_rate;
}

namespace {

// The relative part takes over above roughly 1.1 million frames, where the rounding error of a
// double could outgrow the fixed 1e-9.
double frame_tolerance(double frames) {
    constexpr double kAbsolute = 1e-9;
    constexpr double kRelative = 4 * std::numeric_limits<double>::epsilon();
    return std::max(kAbsolute, std::fabs(frames) * kRelative);
}

}  // namespace

// Keeps rounding noise from losing a frame: 2.9999999999 gives 3, while 2.9 gives 2.
double floor_tolerant(double frames) {
    const double nearest = std::round(frames);
    return std::fabs(frames - nearest) <= frame_tolerance(frames) ? nearest : std::floor(frames);
}

// The counterpart for ends: 3.0000000001 gives 3 instead of an extra frame, while 3.1 gives 4.
double ceil_tolerant(double frames) {
    const double nearest = std::round(frames);
    return std::fabs(frames - nearest) <= frame_tolerance(frames) ? nearest : std::ceil(frames);
}

// Frames given outright win over seconds. Otherwise the start rounds down and the end up, so
// partly covered frames are included: at 25 fps, 1.01 s to 1.05 s is 25.25 to 26.25 and becomes
// frames 25 up to 27.
FrameSpan resolve_frames(const RenderRange& range, FrameRate fps) {
    const TimeSpan& seconds = range.seconds;
    const FrameSpan given =
        range.frames ? *range.frames
                     : FrameSpan{Frames{saturate(floor_tolerant(fps.frames_in(std::max(seconds.start, 0.0))))},
                                 Frames{saturate(ceil_tolerant(fps.frames_in(std::max(seconds.end, seconds.start))))}};
    // The end rule uses the start before it is raised to 0, as the page's frames expect.
    return FrameSpan{std::max(given.start, Frames{0}), std::max(given.end, Frames{saturating_add(given.start.count, 1)})};
}

// Counts whole resolved frames, so the sum can exceed the seconds asked for: the two frames of a
// 0.04 s request at 25 fps last 0.08 s.
double expected_video_seconds(const std::vector<FrameSpan>& spans, FrameRate fps) {
    double total = 0;
    for (const FrameSpan& span : spans) total += fps.seconds(span.duration());
    return total;
}

double expected_audio_seconds(const std::vector<RenderRange>& ranges) {
    double total = 0;
    for (const RenderRange& range : ranges) total += range.seconds.duration();
    return total;
}

namespace {

// The sample nearest a time of the story.
std::int64_t story_sample(double seconds) { return std::llround(seconds * kRenderSampleRate); }

// A tenth of a second is a whole number of samples and more than half a frame of any
// recording.
constexpr Seconds kPictureLead{0.1};

}  // namespace

// Each sample count is the difference of two rounded story positions, so rounding errors do not
// pile up. Three passages of 1.00001 s end at samples 48000, 96001 and 144001 and get 48000, 48001
// and 48000; rounding each alone would lose one.
std::vector<SourceCut> audio_cuts(const std::vector<RenderRange>& ranges) {
    std::vector<SourceCut> cuts;
    cuts.reserve(ranges.size());
    double story_time = 0;
    for (const RenderRange& range : ranges) {
        const double duration = range.seconds.duration();
        const std::int64_t first = story_sample(story_time);
        story_time += duration;
        cuts.push_back(SourceCut{TimeSpan::starting_at(std::max(range.seconds.start, 0.0), duration),
                                 Samples{story_sample(story_time) - first}});
    }
    return cuts;
}

// Sample counts again come from running positions, which keeps sound and picture together at rates
// without whole samples per frame: single frames at 30000/1001 get 1602, 1601 and 1602 samples.
std::vector<SourceCut> video_cuts(const std::vector<FrameSpan>& spans, FrameRate rate) {
    std::vector<SourceCut> cuts;
    cuts.reserve(spans.size());
    // Story times are whole frames, so they are counted in frames and divided once.
    Frames story_frames{0};
    for (const FrameSpan& span : spans) {
        const Frames frames = span.duration();
        const std::int64_t first = story_sample(rate.seconds(story_frames));
        story_frames.count += frames.count;
        const double seek = rate.seconds(span.start);
        // Near the start of the recording the lead shrinks to what is there: a seek to 0.04 s has
        // a lead of 0.04, so reading starts at 0 and not before.
        const Seconds lead = std::min(Seconds{seek}, kPictureLead);
        cuts.push_back(SourceCut{TimeSpan::starting_at(seek, rate.seconds(frames)),
                                 Samples{story_sample(rate.seconds(story_frames)) - first}, lead, frames});
    }
    return cuts;
}

// Joins cuts that lie close together in the recording, so that each stretch can be read once.
// places keeps the order of cuts, not of stretches. With a gap of 1, cuts at 10-12, 5-7 and
// 12.5-14 s give stretches from 5 and from 10; the third cut is in stretch 1 at sample 120000.
SoundStretches sound_stretches(const std::vector<SourceCut>& cuts, double gap_seconds) {
    constexpr double kReadPast = 0.001;
    std::vector<std::size_t> order(cuts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cuts[a].read.start < cuts[b].read.start; });

    SoundStretches result;
    result.places.resize(cuts.size());
    double stretch_end = 0;
    for (std::size_t index : order) {
        const SourceCut& cut = cuts[index];
        // Overlapping cuts make the difference negative and join as well.
        if (result.stretches.empty() || !(cut.read.start - stretch_end <= gap_seconds)) {
            result.stretches.push_back(SourceCut{TimeSpan{cut.read.start, cut.read.start}});
            stretch_end = cut.read.end;
        }
        SourceCut& stretch = result.stretches.back();
        // A cut lying inside an earlier one must not shorten the stretch.
        stretch_end = std::max(stretch_end, cut.read.end);
        // stretch_end leaves out kReadPast, so the extra is added once however many cuts join.
        stretch.read = TimeSpan::starting_at(stretch.read.start, stretch_end - stretch.read.start + kReadPast);
        const Samples offset{story_sample(cut.read.start - stretch.read.start)};
        stretch.samples = std::max(stretch.samples, Samples{offset.count + std::max<std::int64_t>(cut.samples.count, 0)});
        result.places[index] = StretchPlace{result.stretches.size() - 1, offset};
    }
    return result;
}

std::vector<std::string> seeked_inputs(const std::vector<SourceCut>& cuts, const std::string& source_argument,
                                       const std::vector<std::string>& input_options) {
    std::vector<std::string> arguments;
    arguments.reserve(cuts.size() * (6 + input_options.size()));
    // The lead is read in addition to the passage: start 5, duration 2 and lead 0.1 give -ss 4.9
    // and -t 2.1. The options are repeated because FFmpeg applies them only to the input that
    // follows.
    for (const SourceCut& cut : cuts) {
        arguments.insert(arguments.end(), input_options.begin(), input_options.end());
        // Seeking before -i decodes from the preceding key frame and drops what lies before
        // the seek point, so each passage starts at its exact frame and sample.
        arguments.insert(arguments.end(), {"-ss", fixed_nine(cut.read.start - cut.lead.count()), "-t",
                                           fixed_nine(cut.read.duration() + cut.lead.count()), "-i", source_argument});
    }
    return arguments;
}

// The first four bytes are a box size, so the type is looked for after them; fewer than 8 bytes
// cannot hold both.
bool starts_like_quicktime(std::string_view first_bytes) {
    if (first_bytes.size() < 8) return false;
    const std::string_view type = first_bytes.substr(4, 4);
    for (const char* known : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"}) {
        if (type == known) return true;
    }
    return false;
}

// A given stream number counts all streams of the input, so input 2 with stream 3 is [2:3];
// without one, a:0 picks the first audio stream.
std::string audio_input_label(std::size_t input, std::optional<std::uint64_t> audio_stream) {
    const std::string index = std::to_string(input);
    return audio_stream ? "[" + index + ":" + std::to_string(*audio_stream) + "]" : "[" + index + ":a:0]";
}

namespace {

// The passage's sound at 48 kHz, cut to its sample count and padded with silence where
// the recording's sound ends before the passage does.
std::string audio_piece(std::size_t input, const SourceCut& cut, std::optional<std::uint64_t> audio_stream) {
    const std::int64_t count = std::max<std::int64_t>(cut.samples.count, 0);
    const std::string samples = std::to_string(count);
    std::string trim = "atrim=end_sample=" + samples;
    // With a lead, the trim skips it after resampling, in output samples: 0.1 s before 48000
    // samples is 4800 to 52800. The timestamps then restart at 0.
    if (cut.lead > Seconds::zero()) {
        const std::int64_t lead = story_sample(cut.lead.count());
        trim = "atrim=start_sample=" + std::to_string(lead) + ":end_sample=" + std::to_string(lead + count) +
               ",asetpts=PTS-STARTPTS";
    }
    return audio_input_label(input, audio_stream) + "asetpts=PTS-STARTPTS,aresample=" +
           std::to_string(kRenderSampleRate) + "," + trim + ",apad=whole_len=" + samples + "[a" +
           std::to_string(input) + "]";
}

// The passage's picture: every source frame moved half a source frame earlier (and by
// the lead), so that the rate conversion, which shows in each slot the last frame that
// has begun, shows the frame nearest the slot's time; a microsecond time base keeps that
// shift exact enough for NTSC rates. Where the recording ends before the passage does,
// its last frame is repeated; the passage's frame count ends it.
std::string picture_piece(std::size_t input, const SourceCut& cut, const std::string& rate_text) {
    const std::string index = std::to_string(input);
    // At least one frame, so the picture piece is never empty. tpad can add that many copies, and
    // trim cuts off the surplus.
    const std::string frames = std::to_string(std::max<std::int64_t>(cut.frames.count, 1));
    return "[" + index + ":v:0]settb=AVTB,setpts=PTS-(" + fixed_nine(cut.lead.count()) +
           "+if(isnan(FR)\\,0\\,0.5/FR))/TB,fps=" + rate_text + ":round=up:start_time=0,tpad=stop_mode=clone:stop=" +
           frames + ",trim=end_frame=" + frames + "[v" + index + "]";
}

}  // namespace

// Two cuts end in "[a0][a1]concat=n=2:v=0:a=1[a]": the order of these labels is the order of the
// story.
std::string audio_graph(const std::vector<SourceCut>& cuts, std::optional<std::uint64_t> audio_stream) {
    std::string pieces;
    std::string inputs;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        pieces += audio_piece(i, cuts[i], audio_stream) + ";";
        inputs += "[a" + std::to_string(i) + "]";
    }
    return pieces + inputs + "concat=n=" + std::to_string(cuts.size()) + ":v=0:a=1[a]";
}

std::string picture_graph(const std::vector<SourceCut>& cuts, FrameRate rate) {
    const std::string rate_text = shortest_fixed(rate.per_second);
    std::string pieces;
    std::string inputs;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        pieces += picture_piece(i, cuts[i], rate_text) + ";";
        inputs += "[v" + std::to_string(i) + "]";
    }
    return pieces + inputs + "concat=n=" + std::to_string(cuts.size()) + ":v=1:a=0[v]";
}

// Each input feeds both halves, which end in separate outputs, [v] and [a].
std::string video_graph(const std::vector<SourceCut>& cuts, FrameRate rate, std::optional<std::uint64_t> audio_stream) {
    return picture_graph(cuts, rate) + ";" + audio_graph(cuts, audio_stream);
}

// Five items in batches of 2 give {0,1}, {2,3} and {4}. A batch size of 0 would never advance the
// loop, so it counts as 1.
std::vector<std::vector<std::size_t>> batches(std::size_t count, std::size_t per_batch) {
    if (per_batch == 0) per_batch = 1;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t first = 0; first < count; first += per_batch) {
        std::vector<std::size_t>& group = groups.emplace_back();
        for (std::size_t i = first; i < count && i < first + per_batch; ++i) group.push_back(i);
    }
    return groups;
}

// Only the last extension changes: "story.mp4" with "part" becomes "story.part" in the same
// folder.
std::filesystem::path partial_path(const std::filesystem::path& destination, std::string_view partial_extension) {
    std::filesystem::path partial = destination;
    partial.replace_extension("." + std::string(partial_extension));
    return partial;
}

base::Result<void> check_audio_duration(double measured, double expected) {
    // A measured length of zero or NaN fails the first test, even when the expected length is
    // close to 0.
    if (measured > 0 && std::fabs(measured - expected) <= 0.1) return {};
    return base::error("The finished audio could not be validated.");
}

base::Result<void> check_video_duration(double measured, double expected, FrameRate fps) {
    constexpr double kAacFrameSeconds = 0.021333333333333333;
    if (!(measured > 0)) return base::error("The rendered video could not be validated.");
    // Allows one picture frame plus one AAC frame either way: about 0.061 s at 25 fps, so 10.06 s
    // passes for 10 s and 10.07 s does not.
    if (std::fabs(measured - expected) <= fps.seconds(Frames{1}) + kAacFrameSeconds) return {};
    return base::error("The finished video is " + fixed_two(measured) + "s but the resolved frame timeline is " +
                       fixed_two(expected) +
                       "s. The export was kept out of your folder because FFmpeg changed segment timing; "
                       "try a constant-frame-rate source or contact support with this message.");
}

std::string concat_list_entry(const std::string& file_name, std::optional<double> duration_seconds) {
    std::string entry = "file '" + file_name + "'\n";
    // The duration line belongs to the file line before it, so the order matters; 2.5 is written
    // as 2.500000.
    if (duration_seconds) entry += "duration " + to_text(*duration_seconds, std::chars_format::fixed, 6) + "\n";
    return entry;
}

}  // namespace media
