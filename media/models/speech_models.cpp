/*
 * Installs, checks, reports on and removes model files in the application's local data folder.
 * Operations that take a model id look it up in the catalogue, derive the file's path from the
 * entry, and work on that path. A download is written by a curl child to a partial file beside the
 * final one, while the calling thread polls the child and emits progress; the partial is renamed
 * only after its size and digest match. No record of installation is kept, so each query verifies
 * the file on disk again.
 */
#include "media/models/speech_models.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/files/folders.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "base/process/running_children.hpp"
#include "base/resource_tools.hpp"
#include "media/models/model_digest.hpp"

namespace media {

namespace fs = std::filesystem;

namespace {

// Turns the null of a failed lookup into an error, so callers can use the pointer unchecked. It
// points into `catalogue`, which must outlive it.
base::Result<const WhisperModel*> catalogue_entry(const ModelCatalogue& catalogue, std::string_view id) {
    const WhisperModel* model = find_model(catalogue, id);
    if (model == nullptr) return base::error(std::string(kUnknownModelText));
    return model;
}

/** The file's size with links followed, or nothing when it cannot be read. */
std::optional<std::uint64_t> size_on_disk(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

enum class Verdict { Matches, Differs };

/** Size first, so a file of another size is never read; then the digest of every byte. */
base::Result<Verdict> verify_file(const fs::path& path, const WhisperModel& model) {
    // An empty optional never equals a number, so a missing file gives Differs here, not an error.
    // An error from this function therefore comes from hashing a file that has the right size.
    if (size_on_disk(path) != model.size) return Verdict::Differs;
    std::string digest = OV_TRY(sha256_file(path));
    return digest == model.sha256 ? Verdict::Matches : Verdict::Differs;
}

// The result is ignored because the callers are already about to return an error of their own.
void remove_quietly(const fs::path& path) { ::unlink(path.c_str()); }

// Both paths lie in the same folder, so the rename replaces any older installed file in one step
// and readers never see a half-written model.
base::Result<void> finish_installation(const fs::path& partial, const fs::path& installed) {
    if (::rename(partial.c_str(), installed.c_str()) != 0) {
        return base::error(base::os_error_with("Could not finish model installation: ", errno));
    }
    return {};
}

}  // namespace

// A path is raw bytes on Linux and may not be valid UTF-8, so it is repaired before it enters the
// JSON. It is null when the model is not installed.
base::Json to_json(const TranscriptionStatus& status) {
    return base::Json{
        {"engineAvailable", status.engine_available},
        {"modelInstalled", status.model_installed},
        {"modelPath", status.model_path ? base::Json(base::repair_utf8(status.model_path->string())) : base::Json(nullptr)},
        {"message", status.message},
    };
}

base::Result<fs::path> local_model_path(const base::AppHandle& app, std::string_view file_name) {
    fs::path folder = OV_TRY(app.local_data_folder());
    return folder / "Whisper" / fs::path(std::string(file_name));
}

// Replaces the last extension: "ggml-large-v3-turbo.bin" becomes "ggml-large-v3-turbo.download".
// The name must stay the same between runs, because resuming depends on finding the earlier file.
fs::path partial_download_path(const fs::path& installed_path) {
    fs::path partial = installed_path;
    partial.replace_extension("download");
    return partial;
}

// Hashes the whole file on each call, which takes time for a model of several gigabytes. Unlike
// `transcription_status`, it passes a read error on to the caller.
base::Result<fs::path> installed_model(const base::AppHandle& app, std::string_view id,
                                       const ModelCatalogue& catalogue) {
    const WhisperModel* model = OV_TRY(catalogue_entry(catalogue, id));
    fs::path path = OV_TRY(local_model_path(app, model->file_name));
    Verdict verdict = OV_TRY(verify_file(path, *model));
    if (verdict != Verdict::Matches) return base::error(std::string(kModelNotInstalledText));
    return path;
}

base::Result<TranscriptionStatus> transcription_status(const base::AppHandle& app, std::string_view id,
                                                       const ModelCatalogue& catalogue) {
    TranscriptionStatus status;
    status.engine_available = base::tool(app, "whisper-cli") && base::tool(app, "ffmpeg") && base::tool(app, "ffprobe");
    const WhisperModel* model = OV_TRY(catalogue_entry(catalogue, id));
    fs::path path = OV_TRY(local_model_path(app, model->file_name));
    // Kept as a result without OV_TRY, so a file that cannot be read is reported as not installed
    // and the status is still returned.
    auto verdict = verify_file(path, *model);
    status.model_installed = verdict && *verdict == Verdict::Matches;
    if (status.model_installed) status.model_path = path;

    // A missing tool takes precedence in the message even when the model is present, since
    // transcription needs both; the two flags still report each fact separately.
    if (!status.engine_available) {
        status.message = "The bundled local transcription engine is missing. Reinstall Orvane.";
    } else if (status.model_installed) {
        status.message = "Whisper " + model->id + " is ready for offline transcription.";
    } else {
        status.message = "Download Whisper " + model->id + " once; transcription then stays on this computer.";
    }
    return status;
}

base::Result<void> install_whisper_model(base::AppHandle& app, std::string_view id,
                                         const ModelCatalogue& catalogue, const DownloadSettings& settings) {
    const WhisperModel* model = OV_TRY(catalogue_entry(catalogue, id));
    fs::path installed = OV_TRY(local_model_path(app, model->file_name));
    OV_TRY_VOID(base::create_folders(installed.parent_path(), 0700));
    fs::path partial = partial_download_path(installed);

    // `--fail` turns an HTTP error into a failed exit instead of saving the error page as model
    // data, `--location` follows redirects, and `--continue-at -` resumes from the current size of
    // the output file.
    base::ChildOptions options;
    options.program = settings.curl;
    // The path goes to curl as the bytes it is, so curl writes exactly the file checked below.
    options.arguments = {"--fail",   "--location", "--retry",        "2",
                         "--continue-at", "-",     "--output",       partial.string(),
                         model->download_address};
    options.set_environment = settings.set_environment;
    options.unset_environment = settings.unset_environment;
    options.output = base::ChildOptions::Output::Discard;
    auto started = base::Child::start(options);
    if (!started) return base::error("Could not start the model download: " + started.error());
    base::Child& curl = *started;

    // Progress is the partial file's size, so curl's output can be discarded. It is 0 until the
    // file exists, and a resumed download starts from the bytes already there. The end of the
    // child is noticed up to one poll interval late.
    while (!curl.poll()) {
        app.emit(kModelProgressEvent, base::Json{{"bytes", size_on_disk(partial).value_or(0)}, {"total", model->size}});
        std::this_thread::sleep_for(settings.poll_interval);
    }
    base::ChildOutcome outcome = curl.wait();
    if (outcome.wait_error_number) return base::error(base::os_error_text(*outcome.wait_error_number));

    if (!outcome.succeeded()) {
        // Stopped on purpose (the application is ending, or the page that asked for it has
        // gone): what was downloaded stays, and the next download resumes from it.
        if (base::RunningChildren::of_this_process().stopped_on_purpose()) {
            return base::error(std::string(kDownloadFailedText));
        }
        // A run stopped between the end of the download and its check leaves a complete
        // file, which curl then refuses to resume (416). Keep it when it verifies.
        auto verdict = verify_file(partial, *model);
        if (verdict && *verdict == Verdict::Matches) return finish_installation(partial, installed);
        // The next attempt then starts from zero. An incomplete file gets here without being
        // hashed, because its size already differs.
        remove_quietly(partial);
        return base::error(std::string(kDownloadFailedText));
    }

    Verdict verdict = OV_TRY(verify_file(partial, *model));  // a read failure keeps the file
    if (verdict != Verdict::Matches) {
        // A bad file must go, or the next download would try to resume after its wrong bytes and
        // could never verify.
        remove_quietly(partial);
        return base::error(std::string(kVerificationFailedText));
    }
    return finish_installation(partial, installed);
}

base::Result<void> remove_whisper_model(const base::AppHandle& app, std::string_view id,
                                        const ModelCatalogue& catalogue) {
    const WhisperModel* model = OV_TRY(catalogue_entry(catalogue, id));
    fs::path installed = OV_TRY(local_model_path(app, model->file_name));
    // Removes an unfinished download as well as the installed file. A file that is already absent
    // counts as removed, so calling this twice succeeds; any other failure stops before the
    // remaining path.
    for (const fs::path& path : {installed, partial_download_path(installed)}) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return base::error(base::os_error_with("Could not remove the transcriber model: ", errno));
        }
    }
    return {};
}

}  // namespace media
