#pragma once
// Word alignment for precise cuts: the page's passages padded and joined into windows, each
// window's audio cut out with ffmpeg, one speech-tool run over every window that still
// needs one, and the words of all windows on the recording's time line. The work lives in
// a job folder named by a digest of everything that decides its result, so a repeated
// request reuses every window that finished before.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "media/alignment/word_timings.hpp"
#include "media/models/model_catalogue.hpp"
#include "media/time/time_span.hpp"

namespace media {

inline constexpr const char* kAlignmentProgressEvent = "alignment-progress";
inline constexpr const char* kAlignmentVersion = "whisper-token-v1";

struct AlignmentRequest {
    std::string source_path;
    std::uint64_t audio_stream = 0;
    std::string language;
    std::string model;
    std::vector<TimeSpan> ranges;  // seconds of the recording
};

struct AlignmentResponse {
    std::string version = kAlignmentVersion;
    std::string source_path;
    std::uint64_t audio_stream = 0;
    std::string language;
    std::string model;
    std::vector<AlignmentWord> words;
    std::string created_at;  // whole seconds since 1970, in decimal
};

/** One window of the job: a padded stretch of the recording whose words are found in one pass. */
struct AlignmentJobWindow {
    TimeSpan seconds;
    std::string output_path;
    bool complete = false;
    std::uint64_t word_count = 0;
};

struct AlignmentJobManifest {
    std::string source_path;
    std::uint64_t source_bytes = 0;
    std::uint64_t source_modified_unix_seconds = 0;
    std::uint64_t audio_stream = 0;
    std::string language;
    std::string model;
    std::vector<AlignmentJobWindow> windows;
};

/** How the job watches the speech tool; tests shorten both. */
struct AlignmentTiming {
    std::chrono::milliseconds poll_interval{1000};
    std::chrono::seconds time_limit{28'800};  // eight hours
};

/** The request as the page sends it: an object with its five keys, or an array of five. */
base::Result<AlignmentRequest> read_alignment_request(const base::Json& value);
/** A range {start, end} or [start, end], in seconds of the recording. */
base::Result<TimeSpan> read_alignment_range(const base::Json& value);

base::Json to_json(const AlignmentResponse& response);
base::Json to_json(const AlignmentJobManifest& manifest);

/**
 * The windows of the ranges: proper ranges kept, padded by 0.75 s (never before 0), sorted
 * by start and merged where they touch.
 */
std::vector<TimeSpan> alignment_windows(const std::vector<TimeSpan>& ranges);

/** 64 lower-case hexadecimal digits of SHA-256 over the job's identity. */
std::string alignment_job_key(const AlignmentRequest& request, std::uint64_t source_bytes,
                              std::uint64_t source_modified_unix_seconds, const std::vector<TimeSpan>& windows);

/** Writes `job.json` whole (indented by two spaces); every failure is ignored. */
void save_alignment_job_manifest(const std::filesystem::path& path, const AlignmentJobManifest& manifest);

/** The job; blocks until the speech tool has finished or the time limit stopped it. */
base::Result<AlignmentResponse> align_local_audio_blocking(base::AppHandle& app, const AlignmentRequest& request,
                                                           const ModelCatalogue& catalogue,
                                                           const AlignmentTiming& timing = {});
base::Result<AlignmentResponse> align_local_audio_blocking(base::AppHandle& app, const AlignmentRequest& request);

}  // namespace media
