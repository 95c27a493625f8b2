// Showing items in the file manager, against a private session bus with a stand-in file
// manager that records what it is asked to show.

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/projects/project_folders.hpp"
#include "app/projects/project_test_support.hpp"
#include "base/glib/owners.hpp"

namespace app::projects {
namespace {

// The argument types have to match the `(ass)` that `reveal_in_finder` sends: a list of URIs, then
// a startup id.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startupId' direction='in'/></method>"
    "</interface></node>";

// Runs the default main context until `done` holds or five seconds pass.
bool iterate_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // FALSE keeps the iteration from blocking when nothing is pending, so the deadline is
        // looked at again after each pause of 5 ms.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(5 * 1000);
    }
    // Asked once more, since the last iteration before the deadline may have fulfilled the
    // condition.
    return done();
}

// A private session bus for the test; GIO's shared session connection is made on it.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also skips the test body, but `TearDown` still runs; it copes because both
        // pointers are still null.
        if (base::glib::GCharPtr(g_find_program_in_path("dbus-daemon")) == nullptr) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Starting the bus also points DBUS_SESSION_BUS_ADDRESS at it, which is how the
        // `g_bus_get` in `reveal_in_finder` ends up here and not on the user's own session bus.
        g_test_dbus_up(bus_);
        // A connection of the test's own, apart from the shared one that `g_bus_get` hands out, so
        // that the file manager and its caller are two separate peers on the bus.
        connection_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        // Released before the bus is stopped, while its peer is still there.
        if (connection_ != nullptr) g_object_unref(connection_);
        if (bus_ != nullptr) {
            g_test_dbus_down(bus_);
            g_object_unref(bus_);
        }
    }

    // Serves ShowItems on the bus and records the URIs of every call.
    void serve_file_manager() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
        // Static because the registration keeps using the table after this function has returned.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* shown = static_cast<std::vector<std::string>*>(data);
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                // `as` yields an iterator that has to be freed, while `&s` only borrows the string
                // from `parameters`. The URIs below are borrowed too, and are copied as they go
                // into the vector.
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) shown->push_back(uri);
                g_variant_iter_free(uris);
                // A null value answers with an empty tuple. That successful reply is what stops
                // `reveal_in_finder` from going on to open the folder.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        // Calls are dispatched in the main context of the registering thread, so `shown_` is
        // filled while `iterate_until` runs and needs no lock.
        g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                          &shown_, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The name is requested only after the object is registered, so whoever finds the name
        // also finds the object behind it.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::vector<std::string> shown_;
};

TEST_F(PrivateBus, TheFileManagerIsAskedToShowTheItemByItsUri) {
    serve_file_manager();
    TempFolder temp;
    // The name holds characters that a URI has to escape: space becomes %20, # becomes %23, the
    // quote %22 and the percent sign itself %25.
    const fs::path item = temp / "Take #2 \"final\" 100%.mov";
    write_file(item, "video");

    auto revealed = reveal_in_finder(item.string());
    ASSERT_TRUE(revealed) << revealed.error();
    ASSERT_TRUE(iterate_until([&] { return !shown_.empty(); })) << "the file manager was not asked";
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "file://" + temp.path().string() + "/Take%20%232%20%22final%22%20100%25.mov");
}

// No file manager is served here, so the name has no owner on the private bus, ShowItems fails,
// and the reveal falls back to the folder's default handler.
TEST_F(PrivateBus, WithoutAFileManagerTheContainingFolderIsOpened) {
    TempFolder temp;
    // A default handler for folders that writes down what it was given.
    const fs::path data = temp / "data";
    const fs::path marker = temp / "opened.txt";
    // The script writes its first argument without a newline, so the marker can be compared with
    // the path as it is.
    write_file(temp / "handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(temp / "handler.sh", fs::perms::owner_all);
    write_file(data / "applications" / "orvane-test-folders.desktop",
               "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + (temp / "handler.sh").string() +
                   " %u\nMimeType=inode/directory;\n");
    write_file(temp / "config" / "mimeapps.list", "[Default Applications]\ninode/directory=orvane-test-folders.desktop\n");
    // Both the user's and the system's folders are redirected, so that no handler installed on the
    // machine is chosen instead of the script.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (temp / "config").c_str(), 1);
    // GLib reads these variables once per process and keeps the answer. If an earlier test made it
    // do so, the settings above have no effect and the handler would not be found.
    if (fs::path(g_get_user_data_dir()) != data) GTEST_SKIP() << "GIO already read the user folders in this process";

    const fs::path item = temp / "project" / "story.wav";
    write_file(item, "wav");
    auto revealed = reveal_in_finder(item.string());
    ASSERT_TRUE(revealed) << revealed.error();
    ASSERT_TRUE(iterate_until([&] { return !read_file(marker).empty(); })) << "the folder was not opened";
    // GIO hands a local folder to a %u handler as its path.
    std::string opened = read_file(marker);
    if (opened.rfind("file://", 0) == 0) opened.erase(0, 7);
    EXPECT_EQ(opened, (temp / "project").string());
}

TEST(RevealInFinder, NothingThereIsNotFound) {
    TempFolder temp;
    // The existence check follows links, so a link whose target is missing is reported like a
    // missing item.
    fs::create_symlink(temp / "gone", temp / "dangling");
    for (const fs::path& path : {temp / "missing", temp / "dangling"}) {
        SCOPED_TRACE(path.string());
        auto revealed = reveal_in_finder(path.string());
        ASSERT_FALSE(revealed);
        EXPECT_EQ(revealed.error(), "That item could not be found.");
    }
    // The length is given because a plain literal would end at the NUL and pass just `a`. The
    // refusal comes before the path is looked up.
    auto with_nul = reveal_in_finder(std::string("a\0b", 3));
    ASSERT_FALSE(with_nul);
    EXPECT_EQ(with_nul.error(), "That path is not valid.");
}

}  // namespace
}  // namespace app::projects
