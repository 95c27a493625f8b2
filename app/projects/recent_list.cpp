/*
 * Keeps a JSON list in one file of the local data folder and reads it back. Reading and storing
 * take the path from the same function and apply the same size limit and list check. A missing
 * file or text that is not a list is answered as no list, while a file that cannot be read is an
 * error.
 */
#include "app/projects/recent_list.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/json.hpp"
#include "base/user_folders.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::Result;

namespace {

constexpr const char* kFileName = "recent-projects.json";

// Only the outermost value is looked at: `[]` and `[1]` both pass, `{}` does not.
bool is_json_list(const std::string& text) {
    auto parsed = base::parse_json(text);
    return parsed && parsed->is_array();
}

}  // namespace

Result<fs::path> recent_list_file(const base::AppHandle& app) {
    const fs::path data = OV_TRY(app.local_data_folder());
    return data / kFileName;
}

Result<std::optional<std::string>> read_recent_list(const base::AppHandle& app) {
    const fs::path file = OV_TRY(recent_list_file(app));
    struct stat status {};
    // `lstat` sees a link itself, so a dangling one is not taken for a list never stored but
    // reaches the read, which refuses links.
    if (::lstat(file.c_str(), &status) != 0 && errno == ENOENT) return std::optional<std::string>();
    auto text = base::read_regular_file(file, kMaxRecentListBytes, base::Links::Refuse);
    if (!text) return base::error("Could not read the list of projects: " + text.error());
    // A file that is not a list (cut short by hand, say) counts as none: the page's copy stands.
    if (!is_json_list(*text)) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*text));
}

Result<void> store_recent_list(const base::AppHandle& app, const std::string& list_json) {
    // The size is compared first, so an oversized text is never parsed.
    if (list_json.size() > kMaxRecentListBytes || !is_json_list(list_json)) {
        return base::error("Could not store the list of projects: it is not a list of projects.");
    }
    const fs::path file = OV_TRY(recent_list_file(app));
    OV_TRY_VOID(base::make_private_folder(file.parent_path()));
    if (auto written = base::write_file_atomically(file, list_json, 0600); !written) {
        return base::error("Could not store the list of projects: " + written.error());
    }
    return {};
}

}  // namespace app::projects
