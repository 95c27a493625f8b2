/*
 * Finds how this process was started, gives up its name on the bus and replaces it with a fresh
 * run. The path has to be resolved at start, while the current folder and PATH are still those of
 * the launch. At a restart the connection is taken first, the name is released next, and exec
 * comes last because it does not return.
 */
#include "shell/relaunch.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/glib/launch_environment.hpp"
#include "base/glib/owners.hpp"
#include "base/process/descriptor_limit.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GObjectPtr;
using base::glib::GVariantPtr;

namespace fs = std::filesystem;

fs::path launch_path(const char* argv0) {
    if (argv0 == nullptr || argv0[0] == '\0') return {};
    if (std::strchr(argv0, '/') != nullptr) {
        std::error_code failure;
        // Normalizing works on the text alone: "./build/../orvane" started in /opt becomes
        // /opt/orvane, and symbolic links stay unresolved.
        fs::path absolute = fs::absolute(argv0, failure);
        return failure ? fs::path() : absolute.lexically_normal();
    }
    GCharPtr found(g_find_program_in_path(argv0));
    return found ? fs::path(found.get()) : fs::path();
}

GObjectPtr<GDBusConnection> connection_holding_name(GApplication* application) {
    if (application == nullptr || !g_application_get_is_registered(application)) return nullptr;
    GDBusConnection* connection = g_application_get_dbus_connection(application);
    // The application only lends its connection; the added reference keeps it usable after the
    // application object has been released.
    return connection != nullptr ? GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection))) : nullptr;
}

void release_bus_name(GDBusConnection* bus, const std::string& name) {
    // Blocks for at most 5000 ms. The reply and any error are ignored, so a failed release does
    // not stop the restart.
    GVariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void prepare_to_replace_this_process() {
    ::alarm(0);
    base::restore_given_descriptor_limit();
}

void exec_application(const fs::path& path, const std::vector<std::string>& arguments) {
    // Exec discards the stdio buffers, so unwritten output would be lost.
    std::fflush(nullptr);
    prepare_to_replace_this_process();
    char self[] = "/proc/self/exe";
    std::vector<char*> list;
    list.push_back(path.empty() ? self : const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) list.push_back(const_cast<char*>(argument.c_str()));
    list.push_back(nullptr);
    // The next run chooses for itself what it sets for its libraries.
    gchar** environment = base::glib::environment_for_others();
    // A successful execve never returns; reaching the next call means the path was empty, not
    // executable or failed to start.
    if (!path.empty() && ::access(path.c_str(), X_OK) == 0) ::execve(path.c_str(), list.data(), environment);
    ::execve(self, list.data(), environment);
    g_strfreev(environment);
    std::fprintf(stderr, "Orvane could not restart: %s\n", std::strerror(errno));
    std::fflush(stderr);
    _exit(101);
}

}  // namespace shell
