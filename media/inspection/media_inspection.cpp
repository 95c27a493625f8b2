/*
 * Turns a path into a MediaInspection by running ffprobe on it and reading the JSON it prints.
 * inspect_media checks the path, finds the tool and hands over to inspect_media_with, which runs
 * the child and sorts its failures into texts. read_probe_report then builds the record from the
 * output alone, without touching the file system. The small member readers treat a missing member
 * and one of the wrong type alike, so an odd report falls back to defaults instead of failing. The
 * to_json overloads write the result for the page.
 */
#include "media/inspection/media_inspection.hpp"

#include <sys/stat.h>

#include <cmath>

#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "base/process/file_argument.hpp"
#include "base/resource_tools.hpp"
#include "base/text/number_text.hpp"

namespace media {

namespace {

using base::Json;

// `stream_disposition=default,attached_pic` is what makes ffprobe 5.1 report those
// members of `disposition`; the plain `disposition` key of the stream entries never does.
constexpr const char* kShowEntries =
    "format=duration:stream=index,codec_type,width,height,avg_frame_rate,duration,nb_frames,channels,disposition"
    ":stream_disposition=default,attached_pic";

// The result points into `object` and holds only while the parsed report lives. A value that is no
// object yields null, so callers can ask any part of a report without checking its shape first.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

/** A member written as a non-negative integer; fractions, negatives and text do not count. */
std::optional<std::uint64_t> unsigned_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // The parser stores 1.0 as a float and -2 as a signed integer, so neither passes.
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

// Numbers are not converted: a duration written as 12.5 instead of "12.5" counts as missing.
std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The match is exact, so a stream of type "Audio" is not an audio stream.
bool is_codec_type(const Json& stream, std::string_view type) {
    const Json* value = member(stream, "codec_type");
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == type;
}

// The index counts streams of every kind from 0 and the label counts from 1, so the first sound
// behind a video at 0 is "Audio track 2". A missing index reads as 0.
AudioStream audio_stream_from(const Json& stream) {
    AudioStream audio;
    audio.index = unsigned_member(stream, "index").value_or(0);
    audio.channels = unsigned_member(stream, "channels");
    audio.label = "Audio track " + std::to_string(audio.index + 1);
    if (audio.channels) audio.label += " \u00b7 " + std::to_string(*audio.channels) + " channels";
    const Json* disposition = member(stream, "disposition");
    // An empty optional never equals 1u, so a missing marker, `true` and 2 all mean "not the
    // default".
    audio.is_default = disposition != nullptr && unsigned_member(*disposition, "default") == 1u;
    return audio;
}

/**
 * The pictures of a video stream: its frame count, else its duration at `fps`. Nothing for
 * a stream without a usable rate or for a still (an attached cover picture), whose one
 * frame is no count of the recording's pictures.
 */
std::optional<std::uint64_t> picture_count(const Json& stream, std::optional<double> fps) {
    // The rate is asked for first, so a stream without one has no count even if it reports
    // nb_frames.
    if (!fps) return std::nullopt;
    const Json* disposition = member(stream, "disposition");
    if (disposition != nullptr && unsigned_member(*disposition, "attached_pic") == 1u) return std::nullopt;
    if (auto text = text_member(stream, "nb_frames")) {
        // "N/A", "7.5e2" and "0" all fall through to the duration below.
        if (auto count = base::parse_unsigned(*text); count && *count >= 1) return count;
    }
    // For example, "4.004000" at 30000/1001 comes to 120 frames.
    if (auto text = text_member(stream, "duration")) {
        // The stream's own duration ends on a frame boundary; it is written to the microsecond.
        const double frames = std::round(base::parse_float(*text).value_or(0) * *fps);
        // The upper bound keeps the cast defined, since a double beyond the integer's range has no
        // defined conversion. NaN and infinity fail these comparisons too.
        if (frames >= 1 && frames < 1e15) return static_cast<std::uint64_t>(frames);
    }
    return std::nullopt;
}

// Works on the text of the path only. The fallback serves paths that name no file, such as "/" or
// one ending in a slash or in "..".
std::string last_component(const std::string& path, std::string_view fallback) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return std::string(fallback);
    return name;
}

/** An existing regular file (links followed) named by an absolute path without NUL. */
bool is_recording_file(const std::string& path) {
    // stat reads up to the first NUL, so "/a.wav", NUL, "x" would be checked as "/a.wav"; such a
    // path is refused before the call. front() relies on the empty test ahead of it.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

// An unknown channel count is written as null, so the key is present for every track.
Json to_json(const AudioStream& stream) {
    return Json{{"index", stream.index},
                {"label", stream.label},
                {"isDefault", stream.is_default},
                {"channels", stream.channels ? Json(*stream.channels) : Json(nullptr)}};
}

Json to_json(const SourceMedia& source) {
    Json json{{"path", source.path},   {"name", source.name},     {"durationSeconds", source.duration_seconds},
              {"width", source.width}, {"height", source.height}, {"fps", source.fps},
              {"audioChannels", source.audio_channels}};
    // Here an unknown value leaves the key out, unlike `channels` of an audio stream, which
    // becomes null.
    if (source.frame_count) json["frameCount"] = *source.frame_count;
    return json;
}

// `sourceMedia` is null for a recording without a video stream, while `audioStreams` is an array
// even when empty.
Json to_json(const MediaInspection& inspection) {
    Json streams = Json::array();
    for (const AudioStream& stream : inspection.audio_streams) streams.push_back(to_json(stream));
    return Json{{"path", inspection.path},
                {"name", inspection.name},
                {"durationSeconds", inspection.duration_seconds},
                {"hasVideo", inspection.has_video},
                {"frameRateDetected", inspection.frame_rate_detected},
                {"sourceMedia", inspection.source_media ? to_json(*inspection.source_media) : Json(nullptr)},
                {"audioStreams", std::move(streams)}};
}

// Splits the text at every slash, keeps the pieces that parse as numbers and accepts one or two of
// them. "30000/1001" gives about 29.97, "1/2/3" gives nothing, and "25/x" keeps one piece and
// counts as 25.
std::optional<double> frame_rate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<double> numbers;
    std::string_view rest = *text;
    while (true) {
        std::size_t slash = rest.find('/');
        // For the last piece `slash` is npos, and substr then takes all that is left.
        if (auto number = base::parse_float(rest.substr(0, slash))) numbers.push_back(*number);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // A rate that overflows ("inf", "1e308/1e-308") would reach the page as null, one that
    // underflows ("1e308/1e3308") as 0: neither is a rate.
    std::optional<double> rate;
    if (numbers.size() == 1 && numbers[0] > 0) rate = numbers[0];
    // Both parts must be positive: "0/0" and "25/0" never reach the division, and "-25/-1" does
    // not pass as 25.
    if (numbers.size() == 2 && numbers[1] > 0 && numbers[0] > 0) rate = numbers[0] / numbers[1];
    if (rate && !(std::isfinite(*rate) && *rate > 0)) return std::nullopt;
    return rate;
}

bool valid_fps(const std::optional<std::string>& text) { return frame_rate(text).has_value(); }

// Walks the streams twice: once to collect every audio track, then to find the first video stream,
// whose record needs the first track's channel count. `path` is only copied and named, never
// opened.
base::Result<MediaInspection> read_probe_report(const std::string& path, std::string_view report) {
    auto parsed = base::parse_json(report);
    if (!parsed) return base::error(std::string(kInvalidReportText));
    const Json& root = *parsed;

    MediaInspection inspection;
    inspection.path = path;
    inspection.name = last_component(path, "Recording");
    if (const Json* format = member(root, "format")) {
        if (auto duration = text_member(*format, "duration")) {
            // Text that is no finite number ("1e999", "inf") counts as no duration, like text that is no number.
            const double seconds = base::parse_float(*duration).value_or(0);
            inspection.duration_seconds = std::isfinite(seconds) ? seconds : 0;
        }
    }

    // Static, so the pointer below stays valid. A report without a stream array walks the same
    // loops over nothing and ends in the no-audio text.
    static const Json kNoStreams = Json::array();
    const Json* streams = member(root, "streams");
    if (streams == nullptr || !streams->is_array()) streams = &kNoStreams;

    for (const Json& stream : *streams) {
        if (is_codec_type(stream, "audio")) inspection.audio_streams.push_back(audio_stream_from(stream));
    }
    // Checked before anything about the picture: a video without sound is refused as such.
    if (inspection.audio_streams.empty()) return base::error(std::string(kNoAudioText));

    for (const Json& stream : *streams) {
        if (!is_codec_type(stream, "video")) continue;
        std::optional<std::string> rate_text = text_member(stream, "avg_frame_rate");
        std::optional<double> rate = frame_rate(rate_text);
        inspection.has_video = true;
        // Tells a measured rate from the fallback of 25 that `fps` takes below.
        inspection.frame_rate_detected = rate.has_value();
        SourceMedia source;
        source.path = path;
        source.name = last_component(path, "Source video");
        source.duration_seconds = inspection.duration_seconds;
        // Only a missing or non-integer size gets the default; a reported 0 is kept as 0.
        source.width = unsigned_member(stream, "width").value_or(1920);
        source.height = unsigned_member(stream, "height").value_or(1080);
        source.fps = rate.value_or(25);
        // The list cannot be empty here, as that case has returned above. The first track decides,
        // not the default one: one channel gives 1, while six or an unknown number give 2.
        source.audio_channels = inspection.audio_streams.front().channels == 1u ? 1 : 2;
        // Takes `rate` and not `source.fps`, so the fallback of 25 never produces a made-up count.
        source.frame_count = picture_count(stream, rate);
        inspection.source_media = std::move(source);
        // Later video streams are ignored, even when the first is an attached still.
        break;
    }
    return inspection;
}

base::Result<MediaInspection> inspect_media_with(const std::filesystem::path& ffprobe, const std::string& path,
                                                 std::optional<std::chrono::milliseconds> time_limit) {
    // Checked here as well as in inspect_media, because this function can be called directly.
    if (!is_recording_file(path)) return base::error(std::string(kRecordingNotFoundText));

    base::ChildOptions options;
    options.program = ffprobe;
    // file_argument puts "file:" before the path, which makes ffprobe open it through its file
    // protocol.
    options.arguments = {"-v", "error", "-show_entries", kShowEntries, "-of", "json", base::file_argument(path)};
    options.time_limit = time_limit;
    auto outcome = base::run_child(options);
    if (!outcome) return base::error("Could not inspect this recording: " + outcome.error());
    if (outcome->wait_error_number) {
        return base::error("Could not inspect this recording: " + base::os_error_text(*outcome->wait_error_number));
    }
    // Asked before succeeded(): a prober killed at the limit has not succeeded either and would be
    // reported as an unreadable recording.
    if (outcome->timed_out) {
        return base::error("Could not inspect this recording: the media inspector took too long and was stopped.");
    }
    // Whatever a failed prober printed is ignored, even if it is a complete report.
    if (!outcome->succeeded()) return base::error(std::string(kNotReadableText));
    return read_probe_report(path, outcome->standard_output);
}

base::Result<MediaInspection> inspect_media(const base::AppHandle& app, const std::string& path,
                                            std::optional<std::chrono::milliseconds> time_limit) {
    // The path is checked before the tool is looked up, so a missing recording is reported as such
    // even when ffprobe is missing too. OV_TRY returns the lookup's own error to the caller.
    if (!is_recording_file(path)) return base::error(std::string(kRecordingNotFoundText));
    std::filesystem::path ffprobe = OV_TRY(base::tool(app, "ffprobe"));
    return inspect_media_with(ffprobe, path, time_limit);
}

}  // namespace media
