/*
 * Lookups try the current keyring item first and the legacy one second, while writes go only to
 * the current item, so a legacy key moves forward on its first successful read.
 */
#include "app/keys/key_store.hpp"

namespace app::keys {

KeyItem openai_key_entry() { return {"orvane", "openai"}; }
KeyItem legacy_openai_key_entry() { return {"velquist", "openai"}; }

base::Result<void> OpenAiKeyStore::store_openai_key(std::string_view value) {
    return store_.write(openai_key_entry(), value);
}

base::Result<std::string> OpenAiKeyStore::get_openai_key() {
    if (auto current = store_.read(openai_key_entry()); current && current->has_value()) {
        return std::move(**current);
    }
    // A current item that is missing or cannot be read falls back to the legacy item.
    auto legacy = store_.read(legacy_openai_key_entry());
    // The error of a failed current read is dropped; only the legacy one is reported.
    if (!legacy) return base::error(legacy.error());
    if (!legacy->has_value()) return base::error(kNoItemText);
    std::string key = std::move(**legacy);
    // A failed copy returns its error, so the caller gets no key although the legacy read
    // succeeded.
    OV_TRY_VOID(store_.write(openai_key_entry(), key));
    return key;
}

bool OpenAiKeyStore::has_openai_key() {
    for (const KeyItem& item : {openai_key_entry(), legacy_openai_key_entry()}) {
        // An empty stored secret still counts as present.
        if (auto read = store_.read(item); read && read->has_value()) return true;
    }
    return false;
}

}  // namespace app::keys
