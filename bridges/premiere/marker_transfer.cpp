#include "bridges/premiere/marker_transfer.hpp"

#include <string_view>

#include "base/files/atomic_write.hpp"
#include "base/files/folders.hpp"
#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

namespace {

constexpr std::string_view kMarkerSuffix = ".vlq-markers.json";
constexpr mode_t kMarkerFileMode = 0666;  // reduced by the file-creation mask

bool is_marker_file_name(std::string_view name) {
    if (name.size() < kMarkerSuffix.size()) return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    return name.substr(name.size() - kMarkerSuffix.size()) == kMarkerSuffix;
}

}  // namespace

base::Result<std::filesystem::path> prepare_marker_transfer(const base::AppHandle& app, const std::string& filename,
                                                            const std::string& content) {
    if (!is_marker_file_name(filename)) return base::error("Invalid marker transfer filename.");
    const auto folder = OV_TRY(app.local_data_folder()) / kMarkerTransferFolderName;
    OV_TRY_VOID(base::create_folders(folder, kOwnFolderMode));
    const auto target = folder / filename;
    // Replaced whole, so a reader never meets half a file and a link there is not followed.
    OV_TRY_VOID(base::write_file_atomically(target, content, kMarkerFileMode));
    return target;
}

}  // namespace premiere
