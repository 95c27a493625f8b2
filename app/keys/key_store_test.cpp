/*
 * Checks which of two keyring items OpenAiKeyStore answers from, what it writes on the way and
 * which errors it passes on. Each test seeds a MemoryStore, hands it to the key store, then looks
 * at both the answers and the items left behind. The first test walks a table of starting states
 * with a fresh keyring for each; the second stores several keys in a row in one keyring and ends
 * with a refused write.
 */
#include "app/keys/key_store.hpp"

#include <map>
#include <utility>

#include <gtest/gtest.h>

namespace app::keys {
namespace {

// A keyring in memory, whose reads and writes can be made to fail per service.
class MemoryStore final : public SecretStore {
public:
    base::Result<std::optional<std::string>> read(const KeyItem& item) override {
        ++reads;
        // Only the presence of the service counts, not the bool stored with it: an entry set to
        // false would fail the read too.
        if (failing_reads.count(item.service) != 0) return base::error("the keyring is locked");
        auto found = items.find({item.service, item.account});
        // A missing item is a success without a value, which keeps it apart from a failed read and
        // from an item holding an empty string.
        if (found == items.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }
    base::Result<void> write(const KeyItem& item, std::string_view secret) override {
        // The refusal comes before the map is touched, so a failed write leaves the old secret in
        // place.
        if (failing_writes.count(item.service) != 0) return base::error("the keyring refused the write");
        items[{item.service, item.account}] = std::string(secret);
        return {};
    }

    std::map<std::pair<std::string, std::string>, std::string> items;
    std::map<std::string, bool> failing_reads;
    std::map<std::string, bool> failing_writes;
    int reads = 0;
};

using Items = std::map<std::pair<std::string, std::string>, std::string>;
const std::pair<std::string, std::string> kCurrent{"orvane", "openai"};
const std::pair<std::string, std::string> kLegacy{"velquist", "openai"};

TEST(OpenAiKeyStore, ReadsTheCurrentItemThenTheLegacyOne) {
    struct Case {
        const char* name;
        Items before;
        std::vector<std::string> failing_reads;
        std::vector<std::string> failing_writes;
        bool has;
        bool get_ok;
        std::string get_text;  // the key, or the error
        Items after;
    };
    const Case cases[] = {
        {"no item", {}, {}, {}, false, false, kNoItemText, {}},
        {"legacy only is copied forward", {{kLegacy, "sk-legacy"}}, {}, {}, true, true, "sk-legacy",
         {{kLegacy, "sk-legacy"}, {kCurrent, "sk-legacy"}}},
        {"both: the current one wins", {{kLegacy, "sk-legacy"}, {kCurrent, "sk-current"}}, {}, {}, true, true,
         "sk-current", {{kLegacy, "sk-legacy"}, {kCurrent, "sk-current"}}},
        {"empty key is a key", {{kCurrent, ""}}, {}, {}, true, true, "", {{kCurrent, ""}}},
        {"copy forward failing answers its error, not the key", {{kLegacy, "sk-legacy"}}, {}, {"orvane"}, true, false,
         "the keyring refused the write", {{kLegacy, "sk-legacy"}}},
        {"unreadable current item falls back", {{kLegacy, "sk-legacy"}, {kCurrent, "sk-current"}}, {"orvane"}, {},
         true, true, "sk-legacy", {{kLegacy, "sk-legacy"}, {kCurrent, "sk-legacy"}}},
        {"unreadable legacy item answers its error", {}, {"velquist"}, {}, false, false, "the keyring is locked", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStore memory;
        memory.items = c.before;
        for (const auto& service : c.failing_reads) memory.failing_reads[service] = true;
        for (const auto& service : c.failing_writes) memory.failing_writes[service] = true;
        OpenAiKeyStore keys(memory);

        EXPECT_EQ(keys.has_openai_key(), c.has);
        // Has to be checked before get_openai_key, which may copy the legacy key forward: in the
        // "legacy only" case the map holds one item here and two at the end.
        EXPECT_EQ(memory.items, c.before) << "asking creates nothing";
        auto key = keys.get_openai_key();
        // The next line takes the value or the error as get_ok says, so a mismatch has to end the
        // test here.
        ASSERT_EQ(key.has_value(), c.get_ok);
        EXPECT_EQ(c.get_ok ? *key : key.error(), c.get_text);
        EXPECT_EQ(memory.items, c.after);
    }
}

TEST(OpenAiKeyStore, StoresTheKeyUnchanged) {
    MemoryStore memory;
    // With a legacy key present, a stored empty key that was taken for a missing one would answer
    // "legacy" and fail the comparison below.
    memory.items[kLegacy] = "legacy";
    OpenAiKeyStore keys(memory);
    for (const std::string value : {"  sk-with spaces\t", "", "sk-second"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(keys.store_openai_key(value));
        EXPECT_TRUE(keys.has_openai_key());
        auto key = keys.get_openai_key();
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, value);
        EXPECT_EQ(memory.items[kLegacy], "legacy") << "the legacy item is never written";
    }

    memory.failing_writes["orvane"] = true;
    auto refused = keys.store_openai_key("sk-new");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the keyring refused the write");
}

}  // namespace
}  // namespace app::keys
