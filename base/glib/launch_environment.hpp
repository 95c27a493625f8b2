#pragma once
// Variables Orvane sets for its own libraries as it starts (GDK and WebKit read theirs once,
// as they start), and what keeps them from the programs Orvane opens for the user (a browser,
// the file manager, an editor) and from its own next run: those get the environment Orvane
// was started with.

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/glib/owners.hpp"

namespace base::glib {

namespace detail {
inline std::vector<std::string>& own_variables() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace detail

/**
 * Sets `name` to `value` for this process alone, unless the environment already gives it a
 * value: what the user set wins. Call it before any other thread runs. Returns whether it set it.
 */
inline bool set_own_variable(const char* name, const char* value) {
    if (std::getenv(name) != nullptr) return false;
    if (::setenv(name, value, 0) != 0) return false;
    detail::own_variables().emplace_back(name);
    return true;
}

/** This process's environment without the variables set above (g_strfreev frees it). */
inline gchar** environment_for_others() {
    gchar** environment = g_get_environ();
    for (const std::string& name : detail::own_variables()) environment = g_environ_unsetenv(environment, name.c_str());
    return environment;
}

/** A launch context for another program: the environment without the variables set above. */
inline GObjectPtr<GAppLaunchContext> launch_context_for_others() {
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    for (const std::string& name : detail::own_variables()) g_app_launch_context_unsetenv(context.get(), name.c_str());
    return context;
}

}  // namespace base::glib
