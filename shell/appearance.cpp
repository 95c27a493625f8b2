#include "shell/appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "base/glib/owners.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GErrorPtr;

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
GVariant* unwrap(GVariant* value) {
    GVariant* current = g_variant_ref(value);
    while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(current);
        g_variant_unref(current);
        current = inner;
    }
    return current;
}

void apply_portal_value(GVariant* value) {
    GVariant* plain = unwrap(value);
    if (g_variant_is_of_type(plain, G_VARIANT_TYPE_UINT32)) apply_dark(portal_scheme_is_dark(g_variant_get_uint32(plain)));
    g_variant_unref(plain);
}

void follow_gnome_setting() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return;
    const bool has_key = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    if (!has_key) return;
    // Kept for the process's lifetime so that changes keep arriving.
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
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
    if (std::strcmp(group, kAppearance) == 0 && std::strcmp(key, "color-scheme") == 0) apply_portal_value(value);
    g_variant_unref(value);
}

void on_portal_read(GObject* source, GAsyncResult* result, gpointer) {
    auto* bus = G_DBUS_CONNECTION(source);
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(bus, result, &raw);
    GErrorPtr failure(raw);
    if (reply == nullptr) {
        g_object_unref(bus);
        follow_gnome_setting();
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply_portal_value(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    // The subscription holds the connection for the rest of the run.
    g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &raw);
    GErrorPtr failure(raw);
    if (bus == nullptr) {
        follow_gnome_setting();
        return;
    }
    // Do not start a portal just to ask: without one, fall back to the GNOME setting.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kAppearance, "color-scheme"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_portal_read, nullptr);
}

}  // namespace

bool portal_scheme_is_dark(unsigned value) { return value == 1; }

bool gnome_scheme_is_dark(const char* value) { return value != nullptr && std::strcmp(value, "prefer-dark") == 0; }

void follow_system_appearance() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr); }

}  // namespace shell
