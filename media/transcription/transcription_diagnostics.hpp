#pragma once
// What a failed transcription leaves for the user: the failure marker that the page reads,
// the category of the failure judged from the speech tool's standard error, and a redacted
// report in the cache folder that can be copied into a project's exports.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace media {

struct FailureCategory {
    std::string category;  // "runtime", "model", "memory", "audio", "unknown", "no-speech"
    std::string message;
};

inline constexpr std::string_view kNoSpeechMessage =
    "No speech was found in this recording. Continue without a transcript or choose another recording.";
inline constexpr std::string_view kInvalidDiagnosticRequestText = "Invalid diagnostic request.";
inline constexpr std::string_view kDiagnosticGoneText =
    "The local transcription diagnostic is no longer available. Try transcription again first.";

/** "OV_TRANSCRIPTION_FAILURE|{category}|{exit status}|{message}". */
std::string transcription_failure_marker(std::string_view category, std::string_view exit_status,
                                         std::string_view message);

/** The exit code in decimal, "unknown" without one. */
std::string exit_status_text(std::optional<int> exit_code);

/** The first category whose texts occur anywhere in the log, ignoring ASCII case. */
FailureCategory classify_whisper_failure(std::string_view log);

/** The percentage of a "progress =" line, if it has one. */
std::optional<double> whisper_progress(std::string_view line);

/** The standard-error log of one run, kept to its first lines. */
class WhisperLog {
public:
    static constexpr std::size_t kLimit = 12'000;
    /** Keeps the line (and its "\n") while the log is still shorter than the limit. */
    void add(std::string_view line);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/**
 * The log with every word that looks like a path replaced by "[path]", blank lines dropped,
 * cut to at most 4,000 bytes at a character boundary. `home` is the user's home folder.
 */
std::string redact_whisper_log(std::string_view log, const std::optional<std::filesystem::path>& home);

/** `<cache>/transcription-diagnostics/transcription-diagnostic-<jobId>.txt`. */
base::Result<std::filesystem::path> transcription_diagnostic_path(const base::AppHandle& app, std::string_view job_id);

/** Writes the report for a failed run; every failure to do so is dropped. */
void save_transcription_diagnostic(const base::AppHandle& app, std::string_view job_id, std::string_view category,
                                   std::optional<int> exit_code, std::string_view log);

/** Copies the report of `job_id` into `<folder>/exports`; returns the copy's path. */
base::Result<std::string> export_transcription_diagnostics(const base::AppHandle& app, std::string_view job_id,
                                                           std::string_view folder);

}  // namespace media
