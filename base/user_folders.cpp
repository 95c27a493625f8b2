/*
 * Works out per-user folders from the environment, with the home folder as the base for the XDG
 * defaults, and finds the resources from the running executable. The lookups only compute paths
 * and do not create them; make_private_folder is the one that changes the disk. A failed home or
 * executable lookup is passed on to the caller through OV_TRY.
 */
#include "base/user_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/files/folders.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path.
fs::path xdg_folder(const char* variable, const fs::path& home, const char* fallback) {
    const char* value = std::getenv(variable);
    // A relative value such as "data" is passed over, as it would depend on the current folder.
    if (value != nullptr && value[0] == '/') return fs::path(value);
    return home / fallback;
}

}  // namespace

Result<fs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return fs::path(home);
    // getpwuid returns storage that later calls may overwrite, so the name is copied into a path
    // at once.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return error("The home folder could not be found.");
}

Result<fs::path> local_data_folder() {
    const fs::path home = OV_TRY(home_folder());
    return xdg_folder("XDG_DATA_HOME", home, ".local/share") / kBundleIdentifier;
}

Result<fs::path> cache_folder() {
    const fs::path home = OV_TRY(home_folder());
    return xdg_folder("XDG_CACHE_HOME", home, ".cache") / kBundleIdentifier;
}

Result<void> make_private_folder(const fs::path& folder) {
    const std::string lead_in = "Could not make the folder " + repair_utf8(folder.native()) + ": ";
    // Each folder made is flushed into its parent: a crash right after must not take it away.
    if (auto made = create_folders(folder, 0777); !made) return error(lead_in + made.error());
    struct stat status {};
    // stat follows symbolic links, so a link to a folder is accepted and chmod then acts on its
    // target.
    if (::stat(folder.c_str(), &status) != 0) return error(lead_in + os_error_text(errno));
    // stat succeeded here and left no errno to report, so the code is given by hand.
    if (!S_ISDIR(status.st_mode)) return error(lead_in + os_error_text(ENOTDIR));
    // A folder that already existed keeps its old mode until this call, for example 0755 becomes
    // 0700. Parents are left as they are.
    if (::chmod(folder.c_str(), 0700) != 0) return error(lead_in + os_error_text(errno));
    return {};
}

Result<fs::path> executable_path() {
    std::error_code failure;
    fs::path path = fs::read_symlink("/proc/self/exe", failure);
    if (failure) return error("The application's own location could not be read.");
    return path;
}

Result<fs::path> resource_folder() {
    // An empty variable counts as unset; any other value is taken as it stands, relative or not.
    if (const char* value = std::getenv("ORVANE_RESOURCE_DIR"); value != nullptr && value[0] != '\0') {
        return fs::path(value);
    }
    const fs::path executable = OV_TRY(executable_path());
    const fs::path folder = executable.parent_path();
    std::error_code ignored;
    // A build tree marks itself with CMakeCache.txt; its resources sit beside it.
    if (fs::exists(folder / "CMakeCache.txt", ignored)) return folder / "resources";
    // For /usr/bin/app, folder is /usr/bin, its parent is /usr, and the result is
    // /usr/share/orvane.
    return folder.parent_path() / "share" / "orvane";
}

}  // namespace base
