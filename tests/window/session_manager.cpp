// A desktop session manager for the real-window tests (the tests' display runs none): it
// owns org.gnome.SessionManager on the session bus, as gnome-session does, registers the
// applications that ask, and announces the session's end when told.
//
//   orvane_session_manager
//
// Prints "ready" once it owns the name, "registered ID" for each application that registers
// (each is a client of its own) and "ID answered OK" for each EndSessionResponse (OK true or
// false). Reads lines from standard input: "query-end" sends every client QueryEndSession, as
// a logout begins; "end" sends EndSession, as it goes on. Ends with its input.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";

constexpr const char* kInterfaces = R"(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
    <signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
    <signal name="EndSession"><arg type="u" name="flags"/></signal>
  </interface>
</node>)";

GDBusConnection* g_bus = nullptr;
GDBusInterfaceInfo* g_client_interface = nullptr;
GMainLoop* g_loop = nullptr;
// The registered applications' ids; the client at index i has the path "…/Client<i+1>".
std::vector<std::string> g_clients;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string client_path(std::size_t index) { return std::string(kManagerPath) + "/Client" + std::to_string(index + 1); }

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer client);

const GDBusInterfaceVTable kCalls{on_call, nullptr, nullptr, {}};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer client) {
    if (std::strcmp(method, "RegisterClient") == 0) {
        const gchar* application = nullptr;
        g_variant_get(parameters, "(&s&s)", &application, nullptr);
        const std::size_t index = g_clients.size();
        g_clients.emplace_back(application);
        const std::string path = client_path(index);
        g_dbus_connection_register_object(g_bus, path.c_str(), g_client_interface, &kCalls, GSIZE_TO_POINTER(index + 1),
                                          nullptr, nullptr);
        say("registered " + g_clients.back());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        return;
    }
    if (std::strcmp(method, "EndSessionResponse") == 0) {
        gboolean ok = FALSE;
        g_variant_get(parameters, "(b&s)", &ok, nullptr);
        say(g_clients[GPOINTER_TO_SIZE(client) - 1] + (ok ? " answered true" : " answered false"));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void emit(const char* signal) {
    for (std::size_t index = 0; index < g_clients.size(); ++index) {
        g_dbus_connection_emit_signal(g_bus, nullptr, client_path(index).c_str(), kClientInterface, signal,
                                      g_variant_new("(u)", 0U), nullptr);
    }
    g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
}

gboolean on_input(GIOChannel* input, GIOCondition, gpointer) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(g_loop);
        return G_SOURCE_REMOVE;
    }
    g_strstrip(line);
    if (std::strcmp(line, "query-end") == 0) emit("QueryEndSession");
    if (std::strcmp(line, "end") == 0) emit("EndSession");
    g_free(line);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    GError* error = nullptr;
    g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, &error);
    if (g_bus == nullptr || node == nullptr) {
        std::fprintf(stderr, "orvane_session_manager: %s\n", error->message);
        return 1;
    }
    g_client_interface = node->interfaces[1];
    g_dbus_connection_register_object(g_bus, kManagerPath, node->interfaces[0], &kCalls, nullptr, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4U),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 reply = 0;
    if (owned != nullptr) g_variant_get(owned, "(u)", &reply);
    if (reply != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        std::fprintf(stderr, "orvane_session_manager: %s is taken\n", kName);
        return 1;
    }
    g_variant_unref(owned);
    g_loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
    say("ready");
    g_main_loop_run(g_loop);
    return 0;
}
