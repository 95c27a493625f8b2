#include "app/projects/kept_edits.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>

#include "app/projects/project_files.hpp"
#include "base/crypto/sha256.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/directory_listing.hpp"
#include "base/files/folders.hpp"
#include "base/files/guarded_read.hpp"
#include "base/json.hpp"
#include "base/os_error.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::Json;
using base::Result;

namespace {

constexpr const char* kKeptEditsFolder = "Kept edits";
constexpr const char* kKeepLeadIn = "Could not keep the unsaved changes: ";
constexpr const char* kDamagedText = "Could not read the kept changes: the file is damaged.";
constexpr std::string_view kCopyEnding = ".json";

Result<fs::path> kept_edits_folder(const base::AppHandle& app) {
    const fs::path data = OV_TRY(app.local_data_folder());
    return data / kKeptEditsFolder;
}

// One plain file name for any folder path.
std::string copy_name(const std::string& folder) { return base::sha256_hex(folder) + std::string(kCopyEnding); }

std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The folder is ours alone: made 0700 (and made so again where an earlier version left it
// open), each new level flushed into its parent.
Result<void> make_kept_edits_folder(const fs::path& folder) {
    if (auto made = base::create_folders(folder, kPrivateFolderMode); !made) {
        return base::error(kKeepLeadIn + made.error());
    }
    if (::chmod(folder.c_str(), kPrivateFolderMode) != 0) return base::error(base::os_error_with(kKeepLeadIn, errno));
    return {};
}

std::optional<std::string> text_member(const Json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A copy as it was written, refused as damaged when it is not whole.
Result<RescuedEdit> read_copy(const fs::path& file, std::size_t max_bytes) {
    auto text = base::read_regular_file(file, max_bytes, base::Links::Refuse);
    if (!text) return base::error("Could not read the kept changes: " + text.error());
    auto record = base::parse_json(*text);
    if (!record || !record->is_object()) return base::error(kDamagedText);
    auto folder = text_member(*record, "folder");
    auto manifest = text_member(*record, "manifestJson");
    auto srt = text_member(*record, "srtText");
    auto kept_at = text_member(*record, "keptAt");
    auto reason = text_member(*record, "reason");
    // A copy without a transcript of its own has no srtText; one of another type is damaged.
    const bool transcript_whole = srt || !record->contains("srtText");
    if (!folder || !manifest || !transcript_whole || !kept_at || !reason) return base::error(kDamagedText);
    // Kept under another folder's name, it would be offered there and never be discarded.
    if (file.filename() != copy_name(*folder)) return base::error(kDamagedText);
    return RescuedEdit{std::move(*folder),  std::move(*manifest), std::move(srt),
                       std::move(*kept_at), std::move(*reason), text_member(*record, "storedDigest")};
}

// The project id of a document, when it is a JSON object with a text `id`.
std::optional<std::string> project_id_of(std::string_view document_text) {
    auto document = base::parse_json(document_text);
    if (!document || !document->is_object()) return std::nullopt;
    return text_member(*document, "id");
}

bool folder_holds_project(const std::string& folder, const std::string& project_id) {
    auto document = base::read_regular_file(fs::path(folder) / "project.json", kMaxProjectFileBytes, base::Links::Follow);
    return document && project_id_of(*document) == project_id;
}

bool is_copy_name(std::string_view name) {
    constexpr std::size_t kDigestDigits = 64;
    return name.size() == kDigestDigits + kCopyEnding.size() && name.ends_with(kCopyEnding) &&
           name.substr(0, kDigestDigits).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A copy of the project `project_id` kept for a folder other than `folder` that no longer
// holds that project: the folder moved (or was deleted) while the project was open, and the
// project now opens from its new place. The newest such copy; damaged copies are passed over.
std::optional<RescuedEdit> copy_of_moved_project(const fs::path& kept_edits, const std::string& folder,
                                                 const std::string& project_id, std::size_t max_bytes) {
    auto listing = base::DirectoryListing::at(kept_edits);
    if (!listing) return std::nullopt;
    std::optional<RescuedEdit> newest;
    while (const char* name = listing->next()) {
        if (!is_copy_name(name)) continue;
        auto copy = read_copy(kept_edits / name, max_bytes);
        if (!copy || copy->folder == folder || project_id_of(copy->manifest_json) != project_id) continue;
        if (newest && newest->kept_at >= copy->kept_at) continue;
        if (folder_holds_project(copy->folder, project_id)) continue;
        newest = std::move(*copy);
    }
    return newest;
}

}  // namespace

Result<void> keep_rescue_copy(const base::AppHandle& app, const std::string& folder, const HeldEdit& edit,
                              const std::string& reason, std::size_t max_bytes) {
    Json record{{"folder", folder}, {"projectName", edit.project_name}, {"manifestJson", edit.manifest_json}};
    if (edit.srt_text) record["srtText"] = *edit.srt_text;
    record["keptAt"] = utc_now();
    record["reason"] = reason;
    if (edit.stored_digest) record["storedDigest"] = *edit.stored_digest;
    const std::string text = base::dump_compact(record);
    if (text.size() > max_bytes) return base::error(std::string(kKeepLeadIn) + "they are too large.");
    const fs::path kept_edits = OV_TRY(kept_edits_folder(app));
    OV_TRY_VOID(make_kept_edits_folder(kept_edits));
    // A copy that a crash or a kill interrupted left its temporary file, which may be large.
    base::remove_all_stale_temporaries(kept_edits);
    if (auto written = base::write_file_atomically(kept_edits / copy_name(folder), text, 0600); !written) {
        return base::error(kKeepLeadIn + written.error());
    }
    return {};
}

Result<std::optional<RescuedEdit>> rescued_edit(const base::AppHandle& app, const std::string& folder,
                                                const std::optional<std::string>& project_id, std::size_t max_bytes) {
    const fs::path kept_edits = OV_TRY(kept_edits_folder(app));
    const fs::path file = kept_edits / copy_name(folder);
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0 || errno != ENOENT) {
        RescuedEdit copy = OV_TRY(read_copy(file, max_bytes));
        return std::optional<RescuedEdit>(std::move(copy));
    }
    if (!project_id) return std::optional<RescuedEdit>();
    return copy_of_moved_project(kept_edits, folder, *project_id, max_bytes);
}

Result<void> discard_rescued_edit(const base::AppHandle& app, const std::string& folder) {
    const fs::path kept_edits = OV_TRY(kept_edits_folder(app));
    if (::unlink((kept_edits / copy_name(folder)).c_str()) != 0 && errno != ENOENT) {
        return base::error(base::os_error_with("Could not remove the kept changes: ", errno));
    }
    return {};
}

}  // namespace app::projects
