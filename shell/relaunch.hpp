#pragma once
// Starting the application again in place of this process, for the page's restart.

#include <filesystem>
#include <string>
#include <vector>

#include "base/glib/owners.hpp"

typedef struct _GApplication GApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace shell {

/**
 * The path by which this process was started, resolved now (relative to the current folder,
 * or through PATH for a bare name), so a restart after an update runs what is installed at
 * that path rather than the replaced file this process was loaded from. Empty when unknown.
 */
std::filesystem::path launch_path(const char* argv0);

/**
 * The session-bus connection of `application` while it is registered there, that is while it
 * holds its name on the bus; null otherwise. An application that has already unregistered at
 * the end of its run has given the name up itself.
 */
base::glib::GObjectPtr<GDBusConnection> connection_holding_name(GApplication* application);

/**
 * Gives up `name` on `bus` and waits until the bus has done so, so that the process started
 * next becomes the primary instance rather than handing its launch to this one.
 */
void release_bus_name(GDBusConnection* bus, const std::string& name);

/**
 * What the program that replaces this process must not inherit, undone just before exec:
 * the raised limit of open descriptors (the new process is given the limit this one was
 * given, and raises it for itself) and a pending alarm (a second termination signal's
 * deadline, which would end the new process a second later).
 */
void prepare_to_replace_this_process();

/**
 * Replaces this process by `path` with `arguments` after the program name (falling back to
 * /proc/self/exe), prepared as above; ends with 101 when neither runs.
 */
[[noreturn]] void exec_application(const std::filesystem::path& path, const std::vector<std::string>& arguments);

}  // namespace shell
