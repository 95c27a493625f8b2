// Showing an item in the file manager: the freedesktop FileManager1 interface over the
// session bus, and when no file manager answers, the containing folder opened with its
// default handler. Everything after the existence check is asynchronous, so the main
// thread never waits for the bus or the file manager.

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "app/projects/project_folders.hpp"
#include "base/glib/launch_environment.hpp"
#include "base/glib/owners.hpp"

namespace app::projects {

namespace {

using base::glib::GCharPtr;
using base::glib::GErrorPtr;
using base::glib::GObjectPtr;
using base::glib::GVariantPtr;
using base::glib::out;

constexpr int kFileManagerTimeoutMs = 3000;

// What the asynchronous steps carry: the item's URI and its containing folder's URI.
struct RevealRequest {
    std::string item_uri;
    std::string folder_uri;
};

void open_containing_folder(std::unique_ptr<RevealRequest> request) {
    // The launch result is not looked at: the user sees the folder or nothing.
    g_app_info_launch_default_for_uri_async(request->folder_uri.c_str(), base::glib::launch_context_for_others().get(),
                                            nullptr, nullptr, nullptr);
}

void on_show_items_answered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GErrorPtr failure;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(failure)));
    if (reply != nullptr) return;
    open_containing_folder(std::move(request));
}

void on_session_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GErrorPtr failure;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, out(failure)));
    if (bus == nullptr) {
        open_containing_folder(std::move(request));
        return;
    }
    const char* uris[] = {request->item_uri.c_str(), nullptr};
    GVariant* arguments = g_variant_new("(^ass)", uris, "");
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, on_show_items_answered,
                           request.release());
}

}  // namespace

base::Result<void> reveal_in_finder(const std::string& path) {
    if (path.find('\0') != std::string::npos) return base::error(kInvalidPathText);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return base::error("That item could not be found.");

    GObjectPtr<GFile> item(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFile> parent(g_file_get_parent(item.get()));
    auto request = std::make_unique<RevealRequest>();
    request->item_uri = GCharPtr(g_file_get_uri(item.get())).get();
    request->folder_uri = parent != nullptr ? GCharPtr(g_file_get_uri(parent.get())).get() : request->item_uri;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, request.release());
    return {};
}

}  // namespace app::projects
