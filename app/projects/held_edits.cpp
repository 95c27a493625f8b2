#include "app/projects/held_edits.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/projects/project_folders.hpp"
#include "base/crypto/sha256.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/json.hpp"
#include "base/os_error.hpp"
#include "base/user_folders.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::Json;
using base::Result;

namespace {

// Rescue copies live in the local data folder, one file per project folder, named by the
// digest of the folder's path so that any path gives one plain file name.
constexpr const char* kRescueFolder = "Kept edits";
// Far above any real document with its transcript; it only bounds what one read may take.
constexpr std::size_t kMaxRescueBytes = 1024u * 1024 * 1024;
constexpr const char* kDamagedText = "Could not read the kept changes: the file is damaged.";

Result<fs::path> rescue_file(const base::AppHandle& app, const std::string& folder) {
    const fs::path data = OV_TRY(app.local_data_folder());
    return data / kRescueFolder / (base::sha256_hex(folder) + ".json");
}

std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

Result<void> keep_rescue_copy(const base::AppHandle& app, const std::string& folder, const HeldEdit& edit,
                              const std::string& reason) {
    const fs::path file = OV_TRY(rescue_file(app, folder));
    OV_TRY_VOID(base::make_private_folder(file.parent_path()));
    const Json record{{"folder", folder},         {"projectName", edit.project_name}, {"manifestJson", edit.manifest_json},
                      {"srtText", edit.srt_text}, {"keptAt", utc_now()},            {"reason", reason}};
    if (auto written = base::write_file_atomically(file, base::dump_compact(record), 0600); !written) {
        return base::error("Could not keep the unsaved changes: " + written.error());
    }
    return {};
}

std::optional<std::string> text_member(const Json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

void HeldEdits::hold(const std::string& folder, HeldEdit edit) { held_[folder] = std::move(edit); }

void HeldEdits::written(const std::string& folder) { held_.erase(folder); }

void HeldEdits::write_all(const base::AppHandle& app, ProjectWriteHistory* history) {
    auto held = std::exchange(held_, {});
    for (auto& [folder, edit] : held) {
        SaveProjectRequest request;
        request.existing_folder = folder;
        request.project_name = edit.project_name;
        request.manifest_json = edit.manifest_json;
        request.srt_text = edit.srt_text;
        request.stored_digest = edit.stored_digest;
        request.history = history;
        auto saved = save_project(app, request);
        if (saved) continue;
        if (auto kept = keep_rescue_copy(app, folder, edit, saved.error()); !kept) {
            std::fprintf(stderr, "The latest changes to %s were lost: %s; %s\n", folder.c_str(), saved.error().c_str(),
                         kept.error().c_str());
        }
    }
}

Result<std::optional<RescuedEdit>> rescued_edit(const base::AppHandle& app, const std::string& folder) {
    const fs::path file = OV_TRY(rescue_file(app, folder));
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 && errno == ENOENT) return std::optional<RescuedEdit>();
    auto text = base::read_regular_file(file, kMaxRescueBytes, base::Links::Refuse);
    if (!text) return base::error("Could not read the kept changes: " + text.error());
    auto record = base::parse_json(*text);
    if (!record || !record->is_object() || text_member(*record, "folder") != folder) {
        return base::error(kDamagedText);
    }
    auto manifest = text_member(*record, "manifestJson");
    auto srt = text_member(*record, "srtText");
    auto kept_at = text_member(*record, "keptAt");
    auto reason = text_member(*record, "reason");
    if (!manifest || !srt || !kept_at || !reason) return base::error(kDamagedText);
    return std::optional<RescuedEdit>(RescuedEdit{std::move(*manifest), std::move(*srt), std::move(*kept_at), std::move(*reason)});
}

Result<void> discard_rescued_edit(const base::AppHandle& app, const std::string& folder) {
    const fs::path file = OV_TRY(rescue_file(app, folder));
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return base::error(base::os_error_with("Could not remove the kept changes: ", errno));
    }
    return {};
}

}  // namespace app::projects
