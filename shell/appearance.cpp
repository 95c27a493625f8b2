#include "shell/appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "base/glib/owners.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GErrorPtr;
using base::glib::GObjectPtr;
using base::glib::GVariantPtr;
using base::glib::out;

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

void apply_dark(bool dark) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings != nullptr) g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// The portal wraps the value in one or two variants depending on its version.
GVariantPtr unwrap(GVariant* value) {
    GVariantPtr current(g_variant_ref(value));
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) current.reset(g_variant_get_variant(current.get()));
    return current;
}

void apply_portal_value(GVariant* value) {
    GVariantPtr plain = unwrap(value);
    if (g_variant_is_of_type(plain.get(), G_VARIANT_TYPE_UINT32)) {
        apply_dark(portal_scheme_is_dark(g_variant_get_uint32(plain.get())));
    }
}

void follow_gnome_setting() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return;
    base::glib::Owned<GSettingsSchema, g_settings_schema_unref> schema(
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE));
    if (schema == nullptr || !g_settings_schema_has_key(schema.get(), "color-scheme")) return;
    // Kept for the process's lifetime so that changes keep arriving; its handler takes no data,
    // so it has nothing to outlive and is never disconnected.
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    const auto update = +[](GSettings* changed, const gchar*, gpointer) {
        GCharPtr scheme(g_settings_get_string(changed, "color-scheme"));
        apply_dark(gnome_scheme_is_dark(scheme.get()));
    };
    g_signal_connect(settings, "changed::color-scheme", G_CALLBACK(update), nullptr);
    update(settings, "color-scheme", nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) {
    const gchar* group = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&sv)", &group, &key, static_cast<GVariant**>(nullptr));
    if (std::strcmp(group, kAppearance) != 0 || std::strcmp(key, "color-scheme") != 0) return;
    GVariantPtr value(g_variant_get_child_value(parameters, 2));
    apply_portal_value(value.get());
}

// Takes the reference to the bus that `on_bus` handed on with the call.
void on_portal_read(GObject* source, GAsyncResult* result, gpointer) {
    GObjectPtr<GDBusConnection> bus(G_DBUS_CONNECTION(source));
    GErrorPtr failure;
    GVariantPtr reply(g_dbus_connection_call_finish(bus.get(), result, out(failure)));
    if (reply == nullptr) {
        follow_gnome_setting();
        return;
    }
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    apply_portal_value(value.get());
    // The subscription keeps the connection for the rest of the run.
    g_dbus_connection_signal_subscribe(bus.release(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GErrorPtr failure;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, out(failure)));
    if (bus == nullptr) {
        follow_gnome_setting();
        return;
    }
    // Do not start a portal just to ask: without one, fall back to the GNOME setting.
    g_dbus_connection_call(bus.release(), kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kAppearance, "color-scheme"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_portal_read, nullptr);
}

}  // namespace

bool portal_scheme_is_dark(unsigned value) { return value == 1; }

bool gnome_scheme_is_dark(const char* value) { return value != nullptr && std::strcmp(value, "prefer-dark") == 0; }

void follow_system_appearance() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr); }

}  // namespace shell
