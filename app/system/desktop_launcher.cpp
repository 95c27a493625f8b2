#include "app/system/desktop_launcher.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "base/glib/launch_environment.hpp"

namespace app::system {

namespace {

// The entry with `desktop_id`, else the program (when it is there and may be run).
GAppInfo* find_application(const premiere::LaunchTarget& target) {
    if (GDesktopAppInfo* entry = g_desktop_app_info_new(target.desktop_id.c_str())) return G_APP_INFO(entry);
    if (!target.program || ::access(target.program->c_str(), X_OK) != 0) return nullptr;
    // The path comes from our own table and is quoted, so no text from outside reaches a command line.
    g_autofree char* quoted = g_shell_quote(target.program->c_str());
    return g_app_info_create_from_commandline(quoted, nullptr, G_APP_INFO_CREATE_NONE, nullptr);
}

}  // namespace

premiere::EditorLauncher::Outcome DesktopLauncher::start(const premiere::LaunchTarget& target) {
    g_autoptr(GAppInfo) application = find_application(target);
    if (application == nullptr) return Outcome::Failed;
    g_autoptr(GError) failure = nullptr;
    return g_app_info_launch(application, nullptr, base::glib::launch_context_for_others().get(), &failure)
               ? Outcome::Started
               : Outcome::Failed;
}

premiere::EditorLauncher::Outcome DesktopLauncher::open_file(const std::filesystem::path& file) {
    g_autoptr(GFile) item = g_file_new_for_path(file.c_str());
    g_autofree char* uri = g_file_get_uri(item);
    g_autoptr(GError) failure = nullptr;
    return g_app_info_launch_default_for_uri(uri, base::glib::launch_context_for_others().get(), &failure)
               ? Outcome::Started
               : Outcome::Failed;
}

}  // namespace app::system
