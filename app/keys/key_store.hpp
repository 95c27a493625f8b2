#pragma once
// The user's OpenAI key, kept in the keyring as a password item identified by a service
// and an account. A legacy item under an older service name is read when the current one
// is missing, and its key is copied forward. The key is never written anywhere else.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app::keys {

/** How an item is identified in the keyring. */
struct KeyItem {
    std::string service;
    std::string account;
};

/** The current item, written by `store_openai_key` and by the copy forward. */
KeyItem openai_key_entry();
/** The legacy item: only read, never written or deleted. */
KeyItem legacy_openai_key_entry();

/** The text of a lookup that found no item. */
inline constexpr const char* kNoItemText = "No matching item was found in the keyring.";

/** A keyring of password items. Errors are the keyring's own texts. */
class SecretStore {
public:
    virtual ~SecretStore() = default;
    /** The item's secret; nothing when there is no such item. */
    virtual base::Result<std::optional<std::string>> read(const KeyItem& item) = 0;
    /** Creates the item or replaces its secret. */
    virtual base::Result<void> write(const KeyItem& item, std::string_view secret) = 0;
};

/** The three commands' logic over a store. */
class OpenAiKeyStore {
public:
    explicit OpenAiKeyStore(SecretStore& store) : store_(store) {}

    /** Stores `value` unchanged (no trimming; an empty text is stored like any other). */
    base::Result<void> store_openai_key(std::string_view value);
    /** The current item's key, else the legacy one, copied forward to the current item. */
    base::Result<std::string> get_openai_key();
    /** Whether either item can be read; every error answers false. */
    bool has_openai_key();

private:
    SecretStore& store_;
};

/** The Secret Service of the session, through libsecret, default collection. */
SecretStore& session_keyring();

}  // namespace app::keys
