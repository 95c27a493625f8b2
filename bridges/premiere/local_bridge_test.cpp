/*
 * Checks how the local bridge loads its key file and how a pairing is allowed, declined, expired
 * or revoked. The key file tests plant one file and call the loader directly. The pairing tests
 * place a pending pairing straight into the shared state, move the fixture's clock by hand, and
 * then compare the token in memory with the key file, since the two must agree after each
 * decision. State is reached through short-lived locks, and the mutex is not recursive, so a test
 * must release its lock before calling anything that locks again.
 */
#include "bridges/premiere/local_bridge.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/test_users.hpp"

namespace premiere_local {
namespace {

using premiere::Json;
using premiere::PremiereFixture;
namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// 32 + 32 = 64 characters, the exact length a key needs, mixing a hexadecimal letter with a
// decimal digit.
const std::string kToken = std::string(32, 'a') + std::string(32, '0');

// Sets the mode explicitly after writing, so the permissions do not depend on the process's umask.
void put_key(const fs::path& path, const std::string& content, mode_t mode) {
    write_file(path, content);
    ::chmod(path.c_str(), mode);
}

TEST(PremiereKeyFile, OnlyAPrivateRegularFileOfThisUserHoldingSixtyFourDigitsIsTrusted) {
    struct Case {
        const char* name;
        // The folder is passed along with the key path so that a row can place a second file
        // beside the key.
        std::function<void(const fs::path& key, const fs::path& folder)> plant;
        std::optional<std::string> token;
    };
    // Only the bits for group and others count: 0400 passes, while 0644 leaves 044 and 0620 leaves
    // 020 under the mask 077. The loader reads with a limit of 65 bytes, so a trailing line end is
    // noticed instead of being cut off. A folder can be opened for reading and is refused for not
    // being a regular file.
    const Case cases[] = {
        {"64 lower-case digits, mode 0600", [](const fs::path& key, const fs::path&) { put_key(key, kToken, 0600); },
         kToken},
        {"64 upper-case digits, kept as they are",
         [](const fs::path& key, const fs::path&) { put_key(key, std::string(64, 'F'), 0600); }, std::string(64, 'F')},
        {"mode 0400", [](const fs::path& key, const fs::path&) { put_key(key, kToken, 0400); }, kToken},
        {"missing", [](const fs::path&, const fs::path&) {}, std::nullopt},
        {"mode 0644", [](const fs::path& key, const fs::path&) { put_key(key, kToken, 0644); }, std::nullopt},
        {"mode 0620", [](const fs::path& key, const fs::path&) { put_key(key, kToken, 0620); }, std::nullopt},
        {"a line end after the digits", [](const fs::path& key, const fs::path&) { put_key(key, kToken + "\n", 0600); },
         std::nullopt},
        {"63 digits", [](const fs::path& key, const fs::path&) { put_key(key, kToken.substr(1), 0600); }, std::nullopt},
        {"a letter beyond f", [](const fs::path& key, const fs::path&) { put_key(key, "g" + kToken.substr(1), 0600); },
         std::nullopt},
        {"a link to a private key file",
         [](const fs::path& key, const fs::path& folder) {
             // The target would pass every check on its own, so the refusal can come only from the
             // link.
             put_key(folder / "elsewhere.key", kToken, 0600);
             fs::create_symlink(folder / "elsewhere.key", key);
         },
         std::nullopt},
        {"a folder", [](const fs::path& key, const fs::path&) { fs::create_directories(key); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder temp;
        const fs::path key = temp / kKeyFileName;
        c.plant(key, temp.path());
        // A refusal is an empty optional with no reason given, so each bad row must differ from a
        // valid key in a single respect.
        EXPECT_EQ(load_key(key), c.token);
    }
}

TEST(PremiereKeyFile, AFileOwnedByAnotherUserIsNotTrusted) {
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    ASSERT_TRUE(peer) << peer.error();
    testing_support::TempFolder temp;
    const fs::path key = temp / kKeyFileName;
    // Content and mode are valid before the owner changes, leaving ownership as the sole reason
    // for refusal.
    put_key(key, kToken, 0600);
    // Giving a file to another user normally needs root, so the test fails here when run without
    // that privilege.
    ASSERT_EQ(::chown(key.c_str(), peer->uid, peer->gid), 0);
    EXPECT_EQ(load_key(key), std::nullopt);
}

// `fixture` must stay declared before `local`, whose initialiser uses it.
struct PendingBridge {
    PremiereFixture fixture;
    std::shared_ptr<LocalBridge> local = fixture.local_bridge();

    // Builds the pairing without going through the pairing route. The code follows from the hash:
    // "abcdef12333..." gives "ABCDEF12". Expiry is 120 seconds after the fixture's present time,
    // so later changes to that time age the pairing.
    void pend(const std::string& hash) {
        std::string code = hash.substr(0, 8);
        for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        local->lock()->pending = Pending{hash, code, fixture.time + kPairingLifetimeSeconds};
    }
    // Returns a copy, and the lock ends with the statement. Calling this while the test holds a
    // lock would deadlock.
    fs::path key_path() { return local->lock()->key_path; }
};

// 8 + 56 = 64 digits; the first eight contain letters, so upper and lower case codes can be told
// apart.
const std::string kHash = "abcdef12" + std::string(56, '3');

TEST(PremiereLocalPairing, TheUsersDecisionOnThePendingCode) {
    struct Case {
        const char* name;
        std::optional<std::string> token_before;
        std::string code;
        bool allow;
        std::uint64_t seconds_later;
        const char* error;                 // null: success
        bool still_pending;
        std::optional<std::string> token;  // afterwards, in memory and in the key file
    };
    // With a lifetime of 120 seconds, a decision after 119 is in time and one after 120 is too
    // late. A wrong code and an expired pairing give the same error but differ afterwards: the
    // wrong code leaves the pairing waiting, the expiry removes it.
    const Case cases[] = {
        {"allowed", std::nullopt, "ABCDEF12", true, 0, nullptr, false, kHash},
        {"allowed while paired replaces the token", kToken, "ABCDEF12", true, 119, nullptr, false, kHash},
        {"declined keeps the old token", kToken, "ABCDEF12", false, 0, nullptr, false, kToken},
        {"the code in lower case", std::nullopt, "abcdef12", true, 0, kPairingExpiredText, true, std::nullopt},
        {"another code", kToken, "ABCDEF13", true, 0, kPairingExpiredText, true, kToken},
        {"in the second it expires", std::nullopt, "ABCDEF12", true, 120, kPairingExpiredText, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingBridge bridge;
        if (c.token_before) {
            // An already paired bridge has its token in both places, so both are set up before the
            // decision.
            put_key(bridge.key_path(), *c.token_before, 0600);
            bridge.local->lock()->token = c.token_before;
        }
        bridge.pend(kHash);
        bridge.fixture.time += c.seconds_later;
        // `decide` takes the state's lock itself, so none may be held here.
        auto decided = bridge.local->decide(c.code, c.allow);
        if (c.error == nullptr) {
            EXPECT_TRUE(decided) << decided.error();
        } else {
            ASSERT_FALSE(decided);
            EXPECT_EQ(decided.error(), c.error);
        }
        // Held until the end of the row, which is why the key path is read through `locked` and
        // not through the helper.
        auto locked = bridge.local->lock();
        EXPECT_EQ(locked->pending.has_value(), c.still_pending);
        EXPECT_EQ(locked->token, c.token);
        // A declined or failed decision must leave the file alone as well, so the same expected
        // token applies to memory and disk.
        EXPECT_EQ(load_key(locked->key_path), c.token);
    }
}

TEST(PremiereLocalPairing, AFailedSaveKeepsTheOldKeyAndThePendingPairing) {
    PendingBridge bridge;
    put_key(bridge.key_path(), kToken, 0600);
    bridge.local->lock()->token = kToken;
    bridge.pend(kHash);
    {
        // Ten bytes cannot hold the 64-digit key, so the write fails partway. The inner braces
        // confine the limit to the decision.
        testing_support::FileSizeLimit limit(10);
        auto decided = bridge.local->decide("ABCDEF12", true);
        ASSERT_FALSE(decided);
        // The existing key belongs to this user, so the general message is expected and not the
        // one that names another owner.
        EXPECT_EQ(decided.error(), kSavePairingFailedText);
    }
    EXPECT_EQ(read_file(bridge.key_path()), kToken);
    EXPECT_EQ(premiere::entry_names(bridge.fixture.data_folder()),
              (std::vector<std::string>{"Premiere Bridge", kKeyFileName}))
        << "no temporary file is left";
    auto locked = bridge.local->lock();
    EXPECT_EQ(locked->token, kToken);
    // Asserted, not merely expected, because the next line dereferences it.
    ASSERT_TRUE(locked->pending);
    EXPECT_EQ(locked->pending->hash, kHash);
}

TEST(PremiereLocalPairing, TheSavedKeyIsPrivateAndALinkInItsPlaceIsReplaced) {
    PendingBridge bridge;
    const fs::path outside = bridge.fixture.temp / "outside.txt";
    write_file(outside, "untouched");
    // The link needs its parent folder to exist.
    fs::create_directories(bridge.fixture.data_folder());
    fs::create_symlink(outside, bridge.key_path());
    bridge.pend(kHash);
    ASSERT_TRUE(bridge.local->decide("ABCDEF12", true));
    // A write that followed the link would have changed this file.
    EXPECT_EQ(read_file(outside), "untouched");
    struct stat status {};
    // `lstat` looks at the entry itself; `stat` would follow a surviving link and report a regular
    // file.
    ASSERT_EQ(::lstat(bridge.key_path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(bridge.key_path()), kHash);
}

TEST(PremiereLocalPairing, StatusShowsTheLiveCodeUntilTheSecondItExpires) {
    PendingBridge bridge;
    bridge.pend(kHash);
    // One second before expiry: 119 is still below 120.
    bridge.fixture.time += 119;
    EXPECT_EQ(bridge.local->lock()->status()["pendingCode"], "ABCDEF12");
    bridge.fixture.time += 1;
    EXPECT_EQ(bridge.local->lock()->status(), (Json{{"available", true}, {"error", nullptr}, {"paired", false},
                                                    {"pendingCode", nullptr},
                                                    {"validation", "awaiting Premiere HTTP proof"}}));
    // The call to `status` above removed it as a side effect; this reads the field directly to
    // show that it is gone and not just hidden.
    EXPECT_FALSE(bridge.local->lock()->pending) << "the expired pairing is dropped";
}

TEST(PremiereLocalPairing, RevocationForgetsThePairingAndThePanelsHeartbeat) {
    // A key file that is already missing counts as removed, so the second round must succeed too
    // and still clear the pending pairing and the heartbeat.
    for (const bool with_key : {true, false}) {
        SCOPED_TRACE(with_key ? "with a key file" : "without a key file");
        PendingBridge bridge;
        write_file(bridge.fixture.default_bridge() / "panel.json", "{}");
        if (with_key) {
            put_key(bridge.key_path(), kToken, 0600);
            bridge.local->lock()->token = kToken;
        }
        bridge.pend(kHash);
        // Calls the inner `Bridge::disconnect` under the state's lock alone, without the file and
        // key locks that `LocalBridge::disconnect` takes first; no other thread is at work here.
        ASSERT_TRUE(bridge.local->lock()->disconnect());
        auto locked = bridge.local->lock();
        EXPECT_FALSE(locked->token);
        EXPECT_FALSE(locked->pending);
        EXPECT_FALSE(fs::exists(locked->key_path));
        EXPECT_FALSE(fs::exists(bridge.fixture.default_bridge() / "panel.json"));
    }
}

TEST(PremiereLocalPairing, AKeyThatCannotBeRemovedFailsTheRevocationAndChangesNothing) {
    PendingBridge bridge;
    // A non-empty folder in the key file's place cannot be unlinked, even by root.
    fs::create_directories(bridge.key_path() / "inside");
    write_file(bridge.fixture.default_bridge() / "panel.json", "{}");
    bridge.local->lock()->token = kToken;
    // The key file is removed first and any failure other than a missing file returns at once, so
    // the token and the heartbeat are not reached. Clearing them earlier would report a failed
    // revocation with half of it done.
    auto revoked = bridge.local->lock()->disconnect();
    ASSERT_FALSE(revoked);
    EXPECT_EQ(revoked.error(), kRevokeFailedText);
    EXPECT_EQ(bridge.local->lock()->token, kToken);
    EXPECT_TRUE(fs::exists(bridge.fixture.default_bridge() / "panel.json"));
}

}  // namespace
}  // namespace premiere_local
