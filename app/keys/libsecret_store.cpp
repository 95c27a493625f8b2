/*
 * Reads and writes secrets through libsecret's blocking calls, finding each item by its service
 * and account under one shared schema. Failures come back as a Result carrying libsecret's
 * message, and the owning pointers free values and errors on every return path.
 */
#include "app/keys/libsecret_store.hpp"

#include "base/glib/owners.hpp"

namespace app::keys {

namespace {

using SecretValuePtr = base::glib::Owned<SecretValue, secret_value_unref>;

std::string failure_text(const base::glib::GErrorPtr& failure) {
    return failure != nullptr && failure->message != nullptr ? failure->message : "The keyring could not be reached.";
}

}  // namespace

const SecretSchema* password_schema() {
    // Static, because callers keep using the returned pointer after the function has ended; the
    // null name closes the attribute list.
    static const SecretSchema schema = {
        "com.velquist.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

base::Result<std::optional<std::string>> LibsecretStore::read(const KeyItem& item) {
    base::glib::GErrorPtr failure;
    // The binary form keeps every byte of the key, also a NUL inside it.
    SecretValuePtr value(secret_password_lookup_binary_sync(
        password_schema(), nullptr, base::glib::out(failure), "service", item.service.c_str(), "account", item.account.c_str(),
        nullptr));
    if (failure != nullptr) return base::error(failure_text(failure));
    // No value and no error means there is no such item; an empty secret is a value of length 0
    // instead.
    if (value == nullptr) return std::optional<std::string>();
    gsize length = 0;
    // The bytes belong to value, so they are copied into the string before value is released on
    // return.
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
}

base::Result<void> LibsecretStore::write(const KeyItem& item, std::string_view secret) {
    // A string_view need not end in a NUL, so the size is passed along.
    SecretValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = "Orvane: " + item.account + " key (" + item.service + ")";
    base::glib::GErrorPtr failure;
    const gboolean stored = secret_password_store_binary_sync(
        password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, base::glib::out(failure), "service",
        item.service.c_str(), "account", item.account.c_str(), nullptr);
    if (!stored || failure != nullptr) return base::error(failure_text(failure));
    return {};
}

SecretStore& session_keyring() {
    static LibsecretStore store;
    return store;
}

}  // namespace app::keys
