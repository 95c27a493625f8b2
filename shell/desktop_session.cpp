/*
 * Asks the session bus, with blocking calls, whether a known session manager's name has an owner,
 * and stops at the first that has. A missing bus or a failed call counts as no manager, so the
 * caller sees false and no error.
 */
#include "shell/desktop_session.hpp"

#include <gio/gio.h>

#include "base/glib/owners.hpp"

namespace shell {

namespace {

// The names GTK registers with, in its order.
constexpr const char* kSessionManagers[] = {"org.gnome.SessionManager", "org.xfce.SessionManager"};

bool has_owner(GDBusConnection* bus, const char* name) {
    // The bus daemon answers this itself, so asking starts no service; -1 means GDBus's default
    // timeout.
    base::glib::GVariantPtr answer(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                               "org.freedesktop.DBus", "NameHasOwner",
                                                               g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    // Stays FALSE when the call fails, as a null answer is not unpacked.
    gboolean owned = FALSE;
    if (answer) g_variant_get(answer.get(), "(b)", &owned);
    return owned == TRUE;
}

}  // namespace

bool desktop_session_manager_present() {
    // The application's own connection: GApplication registers on the same shared one.
    base::glib::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus == nullptr) return false;
    for (const char* name : kSessionManagers) {
        if (has_owner(bus.get(), name)) return true;
    }
    return false;
}

}  // namespace shell
