#include "app/system/desktop_launcher.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/glib/launch_environment.hpp"
#include "base/glib/owners.hpp"
#include "base/os_error.hpp"
#include "base/result.hpp"

namespace app::system {

namespace {

using base::glib::GCharPtr;
using base::glib::GErrorPtr;
using base::glib::GObjectPtr;
using base::glib::out;
using Outcome = premiere::EditorLauncher::Outcome;

// The entry with `desktop_id`, else the program (when it is there and may be run).
base::Result<GObjectPtr<GAppInfo>> find_application(const premiere::LaunchTarget& target) {
    if (GDesktopAppInfo* entry = g_desktop_app_info_new(target.desktop_id.c_str())) {
        return GObjectPtr<GAppInfo>(G_APP_INFO(entry));
    }
    if (!target.program) return base::error("No desktop entry is named " + target.desktop_id + ".");
    if (::access(target.program->c_str(), X_OK) != 0) return base::error(base::os_error_text(errno));
    // The path comes from our own table and is quoted, so no text from outside reaches a command line.
    const GCharPtr quoted(g_shell_quote(target.program->c_str()));
    GErrorPtr failure;
    GObjectPtr<GAppInfo> application(
        g_app_info_create_from_commandline(quoted.get(), nullptr, G_APP_INFO_CREATE_NONE, out(failure)));
    if (application == nullptr) return base::error(failure != nullptr ? failure->message : "No command was made.");
    return application;
}

// A launch's answer as a value: GIO's own message when it did not start.
base::Result<void> launched(gboolean started, const GErrorPtr& failure) {
    if (started) return {};
    return base::error(failure != nullptr ? failure->message : "The desktop did not start it.");
}

base::Result<void> launch(const premiere::LaunchTarget& target) {
    const GObjectPtr<GAppInfo> application = OV_TRY(find_application(target));
    GErrorPtr failure;
    const gboolean started =
        g_app_info_launch(application.get(), nullptr, base::glib::launch_context_for_others().get(), out(failure));
    return launched(started, failure);
}

base::Result<void> open_with_default(const std::filesystem::path& file) {
    const GObjectPtr<GFile> item(g_file_new_for_path(file.c_str()));
    const GCharPtr uri(g_file_get_uri(item.get()));
    GErrorPtr failure;
    const gboolean started =
        g_app_info_launch_default_for_uri(uri.get(), base::glib::launch_context_for_others().get(), out(failure));
    return launched(started, failure);
}

// The editor setup words every failure for the user itself; what GIO said goes to the log,
// where it tells why the desktop could not start the program.
Outcome outcome_of(const base::Result<void>& launch) {
    if (launch) return Outcome::Started;
    std::fprintf(stderr, "The desktop could not open an editor or file: %s\n", launch.error().c_str());
    return Outcome::Failed;
}

}  // namespace

Outcome DesktopLauncher::start(const premiere::LaunchTarget& target) { return outcome_of(launch(target)); }

Outcome DesktopLauncher::open_file(const std::filesystem::path& file) { return outcome_of(open_with_default(file)); }

}  // namespace app::system
