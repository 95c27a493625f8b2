#include "bridges/resolve/resolve_folders.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/files/folders.hpp"
#include "base/files/own_folder.hpp"
#include "base/files/unique_fd.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"

namespace resolve {

namespace fs = std::filesystem;

namespace {

// HOME alone names the home folder. A relative or empty value would put the folders below
// whatever the working folder happens to be, so it counts as no home folder.
base::Result<fs::path> home() {
    const char* value = std::getenv("HOME");
    if (value == nullptr || value[0] != '/') return base::error(kHomeUnavailableText);
    return fs::path(value);
}

}  // namespace

base::Result<fs::path> bridge_dir() {
    const fs::path folder = OV_TRY(home()) / ".local/share/Orvane/resolve-bridge-v1";
    // Staged stories lie here: the folders made for it are this user's alone, and so is the
    // folder an earlier version made open to others, with the files in it.
    OV_TRY_VOID(base::create_folders(folder, 0700));
    const base::UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened) base::keep_own_folder_private(opened.get());
    return folder;
}

base::Result<fs::path> script_dir() {
    return OV_TRY(home()) / ".local/share/DaVinciResolve/Fusion/Scripts/Utility/Orvane";
}

bool is_valid_job_id(std::string_view job_id) {
    if (job_id.size() < 8) return false;
    for (const char c : job_id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string path_text(const fs::path& path) { return base::repair_utf8(path.native()); }

}  // namespace resolve
