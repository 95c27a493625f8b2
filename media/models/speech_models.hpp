#pragma once
// Speech models on disk: where an installed model lies, when it counts as installed (size,
// then every byte against the catalogue digest), the status the page shows before a
// transcription, the download with curl and its progress events, and removal.
//
// Nothing is kept in memory between calls: every check reads the disk again. The
// catalogue is a parameter so that tests can use small models on a loopback server.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "media/models/model_catalogue.hpp"

namespace media {

struct TranscriptionStatus {
    bool engine_available = false;
    bool model_installed = false;
    std::optional<std::filesystem::path> model_path;
    std::string message;
};

/** `engineAvailable`, `modelInstalled`, `modelPath` (text or null), `message`. */
base::Json to_json(const TranscriptionStatus& status);

/** How the download child runs. Tests give curl a private HOME and no proxy variables. */
struct DownloadSettings {
    std::filesystem::path curl = "/usr/bin/curl";
    std::map<std::string, std::string> set_environment;
    std::vector<std::string> unset_environment;
    std::chrono::milliseconds poll_interval{250};
};

inline constexpr const char* kModelProgressEvent = "model-download-progress";

inline constexpr std::string_view kUnknownModelText = "Unknown transcription model.";
inline constexpr std::string_view kModelNotInstalledText =
    "The selected Whisper model is not installed yet. Download it first.";
inline constexpr std::string_view kDownloadFailedText =
    "Could not download the Whisper model. Check your internet connection and try again.";
inline constexpr std::string_view kVerificationFailedText = "The Whisper model download failed verification. Try again.";

/** `<local data folder>/Whisper/<file name>`; creates nothing. */
base::Result<std::filesystem::path> local_model_path(const base::AppHandle& app, std::string_view file_name);

/** The installed path with the extension `download` (ggml-large-v3-turbo.download). */
std::filesystem::path partial_download_path(const std::filesystem::path& installed_path);

/** The model's path when its file has the catalogue size and digest, else an error text. */
base::Result<std::filesystem::path> installed_model(const base::AppHandle& app, std::string_view id,
                                                    const ModelCatalogue& catalogue = whisper_models());

/** Tools and model as the page shows them; a missing tool or model is reported, not failed. */
base::Result<TranscriptionStatus> transcription_status(const base::AppHandle& app, std::string_view id,
                                                       const ModelCatalogue& catalogue = whisper_models());

/**
 * Downloads the model (resuming a partial file left by an ended process), emits
 * `model-download-progress` while curl runs, verifies size and digest and moves the file
 * into place. Blocks until done; run it on a worker thread.
 */
base::Result<void> install_whisper_model(base::AppHandle& app, std::string_view id,
                                         const ModelCatalogue& catalogue = whisper_models(),
                                         const DownloadSettings& settings = {});

/** Deletes the installed file, then the partial one; files that are not there are no error. */
base::Result<void> remove_whisper_model(const base::AppHandle& app, std::string_view id,
                                        const ModelCatalogue& catalogue = whisper_models());

}  // namespace media
