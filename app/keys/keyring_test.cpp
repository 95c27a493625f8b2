// The key store against a real Secret Service (gnome-keyring under its own session bus in
// the test scripts). Skips itself when no Secret Service is reachable.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/keys/key_store.hpp"
#include "app/keys/libsecret_store.hpp"
#include "base/glib/owners.hpp"

namespace app::keys {
namespace {

// Looks for a bus in the environment first, then asks that bus whether the Secret Service name has
// an owner. NameHasOwner starts nothing, so a service that is installed but not running counts as
// unreachable.
bool secret_service_reachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool has_bus = (address != nullptr && address[0] != '\0') ||
                         (runtime != nullptr && std::filesystem::exists(std::string(runtime) + "/bus"));
    if (!has_bus) return false;  // never let GIO start a bus of its own
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    // A keyring daemon started just before the test takes its name a moment later.
    gboolean owned = FALSE;
    // The first try goes out at once and the other 99 wait 50 ms each, so a name that never
    // appears costs 99 * 50 = 4950 ms, about 5 seconds, plus the calls themselves.
    for (int attempt = 0; attempt < 100 && !owned; ++attempt) {
        if (attempt > 0) g_usleep(50 * 1000);
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", "org.freedesktop.secrets"),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                      nullptr);
        if (reply == nullptr) break;
        // The "b" format writes a whole gboolean, which is an int, so owned cannot be a C++ bool.
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// The result and the error are both dropped, so clearing an item that does not exist is no
// failure. The closing nullptr ends the list of attributes.
void clear(const KeyItem& item) {
    secret_password_clear_sync(password_schema(), nullptr, nullptr, "service", item.service.c_str(), "account",
                               item.account.c_str(), nullptr);
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!secret_service_reachable()) GTEST_SKIP() << "no Secret Service on the session bus";
    }
};

TEST_F(Keyring, StoresReadsAndReplacesSecretsUnchanged) {
    // An item of this test's own, so a desktop session's real key is never touched.
    const KeyItem item{"orvane-test-" + std::to_string(getpid()), "openai"};
    // An interrupted run whose process had the same id may have left its item behind, and the
    // first read expects none.
    clear(item);
    LibsecretStore store;

    auto missing = store.read(item);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(missing->has_value());

    // The last secret needs its explicit length: built from the literal alone, the string would
    // stop before the NUL.
    for (const std::string& secret : {std::string("  sk-with spaces\t"), std::string(), std::string("sk-\xC3\xA9\0x", 6)}) {
        SCOPED_TRACE(secret);
        ASSERT_TRUE(store.write(item, secret));
        auto read = store.read(item);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(**read, secret);
    }

    base::glib::GErrorPtr failure;
    // SECRET_SEARCH_ALL matters for the count below: without it the search answers at most one
    // match, and a duplicate left by the three writes would go unnoticed.
    GList* found = secret_password_search_sync(password_schema(), SECRET_SEARCH_ALL, nullptr, base::glib::out(failure),
                                               "service", item.service.c_str(), "account", item.account.c_str(),
                                               nullptr);
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(g_list_length(found), 1u) << "writing again replaces the secret of the one item";
    g_list_free_full(found, g_object_unref);
    clear(item);
}

TEST_F(Keyring, TheLegacyItemIsCopiedForward) {
    LibsecretStore store;
    auto current = store.read(openai_key_entry());
    auto legacy = store.read(legacy_openai_key_entry());
    ASSERT_TRUE(current && legacy);
    // These are the real entries, written below and cleared at the end, so a key already there
    // would be overwritten and then deleted.
    if (current->has_value() || legacy->has_value()) GTEST_SKIP() << "this keyring already holds a key";

    OpenAiKeyStore keys(store);
    EXPECT_FALSE(keys.has_openai_key());
    auto none = keys.get_openai_key();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), kNoItemText);

    ASSERT_TRUE(store.write(legacy_openai_key_entry(), "sk-legacy"));
    EXPECT_TRUE(keys.has_openai_key());
    auto key = keys.get_openai_key();
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(*key, "sk-legacy");
    // Read through the store, not through keys, whose fall-back to the legacy item would give the
    // same text even without a copy.
    auto copied = store.read(openai_key_entry());
    ASSERT_TRUE(copied && copied->has_value());
    EXPECT_EQ(**copied, "sk-legacy");

    clear(openai_key_entry());
    clear(legacy_openai_key_entry());
}

}  // namespace
}  // namespace app::keys
