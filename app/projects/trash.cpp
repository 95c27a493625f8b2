// Moving a project folder to the freedesktop trash through GIO, in this process: the path
// is never part of a command line.

#include <gio/gio.h>

#include "app/projects/project_folders.hpp"
#include "base/glib/owners.hpp"

namespace app::projects {

base::Result<void> delete_project_files(const std::string& path) {
    if (path.find('\0') != std::string::npos) return base::error(kInvalidPathText);
    if (!is_project_folder(path)) return base::error("This does not look like an Orvane project.");

    base::glib::GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    base::glib::GErrorPtr failure;
    // g_file_trash moves the item into the trash of its mount (the home trash under
    // XDG_DATA_HOME, or the mount's own .Trash); where there is none it fails and leaves
    // the folder where it is, so nothing is ever deleted for good.
    if (!g_file_trash(file.get(), nullptr, base::glib::out(failure))) {
        const std::string why = failure != nullptr ? failure->message : "the trash could not be reached";
        return base::error("Could not move the project to Trash: " + why);
    }
    return {};
}

}  // namespace app::projects
