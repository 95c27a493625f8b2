#pragma once
// Media inspection: what a recording holds (duration, picture size and rate, audio tracks),
// read from ffprobe's JSON report. A recording without audio is refused here, so every
// successful inspection lists at least one audio track.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace media {

struct AudioStream {
    std::uint64_t index = 0;  // position among all streams of the container (stream 0:n)
    std::string label;
    bool is_default = false;
    std::optional<std::uint64_t> channels;
};

struct SourceMedia {
    std::string path;
    std::string name;
    double duration_seconds = 0;
    std::uint64_t width = 1920;
    std::uint64_t height = 1080;
    double fps = 25;
    std::uint8_t audio_channels = 2;
    // The pictures the video stream holds, where the prober reports them (its frame count,
    // else its own duration at `fps`). The recording's duration may run past the last
    // picture, as when the sound goes on after it.
    std::optional<std::uint64_t> frame_count;
};

struct MediaInspection {
    std::string path;
    std::string name;
    double duration_seconds = 0;
    bool has_video = false;
    bool frame_rate_detected = false;
    std::optional<SourceMedia> source_media;
    std::vector<AudioStream> audio_streams;
};

/** The records as the page reads them (`durationSeconds`, `audioStreams`, …). */
base::Json to_json(const AudioStream& stream);
base::Json to_json(const SourceMedia& source);
base::Json to_json(const MediaInspection& inspection);

/** A prober frame-rate text ("30000/1001", "25", "0/0") as frames per second, if usable. */
std::optional<double> frame_rate(const std::optional<std::string>& text);
/** Whether `frame_rate` yields a usable rate. */
bool valid_fps(const std::optional<std::string>& text);

/**
 * Builds the inspection of `path` from the prober's standard output. Fails with the texts
 * for output that is not JSON and for a report without audio.
 */
base::Result<MediaInspection> read_probe_report(const std::string& path, std::string_view report);

/** The time limit of an inspection that runs on the main thread. */
inline constexpr std::chrono::milliseconds kMainThreadProbeLimit{60'000};

/**
 * Inspects the recording at `path` with the prober at `ffprobe`. The path must be an
 * absolute path of an existing regular file. Without a time limit the call waits for the
 * prober as long as it runs (worker threads); with one the prober is killed when it expires.
 */
base::Result<MediaInspection> inspect_media_with(const std::filesystem::path& ffprobe, const std::string& path,
                                                 std::optional<std::chrono::milliseconds> time_limit);

/** The same, looking up `ffprobe` in the application's resources first. */
base::Result<MediaInspection> inspect_media(const base::AppHandle& app, const std::string& path,
                                            std::optional<std::chrono::milliseconds> time_limit);

/** The error texts callers and tests compare against. */
inline constexpr std::string_view kRecordingNotFoundText =
    "The recording could not be found. Choose it again in the file manager.";
inline constexpr std::string_view kNotReadableText = "This file is not a readable audio or video recording.";
inline constexpr std::string_view kInvalidReportText = "The media inspector returned invalid information.";
inline constexpr std::string_view kNoAudioText = "This video has no audio track to transcribe.";

}  // namespace media
