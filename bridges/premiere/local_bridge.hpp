#pragma once
// The local bridge's shared state: the bridge folder found at start-up, the key file beside
// it, the paired panel's token digest, the one pairing that awaits the user's decision and
// why the bridge is unavailable. One mutex guards all of it, held only for short work (the
// pairing commands, the status, the pairing routes): no disk is flushed under it, so the
// pairing routes answered on the gate's thread never wait for one. The panel's file work is
// serialised by a lock of its own, and bearers are checked against a copy of the token, so
// neither the panel's writes to disk nor another local user's requests make the page's
// commands wait.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"
#include "bridges/premiere/local_request.hpp"

namespace premiere_local {

inline constexpr const char* kKeyFileName = "premiere-pairing.key";
inline constexpr std::uint64_t kPairingLifetimeSeconds = 120;
inline constexpr const char* kUnavailableText =
    "Automatic connection is unavailable: its local endpoint is in use. Close other Orvane instances or use "
    "Advanced connection.";
inline constexpr const char* kValidationText = "awaiting Premiere HTTP proof";
inline constexpr const char* kPairingExpiredText = "Pairing expired. Connect again in Premiere.";
inline constexpr const char* kSavePairingFailedText = "Could not save pairing.";
inline constexpr const char* kRevokeFailedText = "Could not revoke pairing.";

inline constexpr const char* kChallengeFailedText = "Could not create pairing challenge.";

/** An answer of the local bridge: its status code and its JSON body. */
struct Answer {
    std::uint16_t status = 200;
    base::Json body;
};

/** A pairing the user has not decided yet. */
struct Pending {
    std::string hash;  // digest of the challenge handed to the panel; the token once allowed
    std::string code;  // first 8 characters of `hash`, upper-cased
    std::uint64_t expires_at = 0;
};

/** Writes `token` as the whole key file (mode 0600), replacing the old one atomically. */
base::Result<void> save_key(const std::filesystem::path& path, const std::string& token);

/** What writes the key file: `save_key`, or a test's, which can hold it to see what waits for it. */
using KeyWriter = std::function<base::Result<void>(const std::filesystem::path& path, const std::string& token)>;

struct Bridge {
    std::filesystem::path folder;    // bridge folder found at start-up, kept for the run
    std::filesystem::path fallback;  // the default bridge folder, for when `folder` fails its check
    std::filesystem::path key_path;  // `premiere-pairing.key` in the parent of `folder`
    std::optional<std::string> token;
    std::optional<Pending> pending;
    std::optional<std::string> error;  // set at start-up when the port cannot be bound
    premiere::Clock clock = premiere::now;
    KeyWriter write_key = save_key;

    /**
     * The folder for one request, opened and checked anew: `folder` while it is still this
     * user's private folder, else `fallback` (as the status does). Another user who removes
     * and remakes the folder during the run never receives the panel's files.
     */
    base::Result<premiere::BridgeFolder> open_folder() const;

    /** Drops the pending pairing once the clock reaches its expiry; true when one is still live. */
    bool sweep_expired();

    /** {available, error, paired, pendingCode, validation}, after dropping an expired pairing. */
    base::Json status();

    /**
     * The first step of the user's decision on the pending pairing whose code is `code`
     * (byte for byte): a decline is done here; an allow gives the digest that the key file
     * must hold before it becomes the token (`allowed`).
     */
    base::Result<std::optional<std::string>> decision(const std::string& code, bool allow);

    /** The last step of an allow, once the key file holds `hash`: it is the token now. */
    void allowed(const std::string& hash);

    /** Forgets the pairing: key file, token, pending pairing, and the panel's heartbeat. */
    base::Result<void> disconnect();

    /** The answer to POST of "/pair": a new challenge and its code, unless one is waiting. */
    Answer pair(const base::Json& body);

    /** The answer to GET of "/pair" for a request whose bearer has the digest `offered` (none: no bearer). */
    Answer pairing_state(const std::optional<std::string>& offered);
};

/** The registered state: one `Bridge` behind one mutex, shared with the server thread. */
class LocalBridge {
public:
    explicit LocalBridge(Bridge bridge);

    /**
     * The bridge, locked for as long as the returned value lives. Whoever holds it may
     * change the token: the copy that bearers are checked against is taken as it is released.
     */
    class Locked {
    public:
        explicit Locked(LocalBridge& owner) : owner_(owner), lock_(owner.mutex_) {}
        ~Locked() { owner_.keep_token_copy(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Bridge* operator->() { return &owner_.bridge_; }
        Bridge& operator*() { return owner_.bridge_; }

    private:
        LocalBridge& owner_;
        std::unique_lock<std::mutex> lock_;
    };

    Locked lock() { return Locked(*this); }

    /** Whether `bearer` is the paired panel's secret; takes no lock that file work holds. */
    bool holds_token(const std::optional<std::string>& bearer) const;

    /**
     * Answers one parsed request. The greeting takes no lock, the pairing routes the state's
     * lock for a moment; the listing takes no lock either, and the paired panel's other routes
     * run one at a time under the file lock, which the state's lock never waits for.
     */
    Answer answer(const Request& request);

    /**
     * Allows or declines the pending pairing whose code is `code` (byte for byte). The key
     * file is written with no lock held that the server takes: only the token is swapped in
     * under the state's lock, once the file holds it.
     */
    base::Result<void> decide(const std::string& code, bool allow);

    /** `Bridge::disconnect`, once no file work of the panel is under way (none starts meanwhile). */
    base::Result<void> disconnect();

private:
    /** Under the state's lock: the token as it stands becomes the copy that bearers are checked against. */
    void keep_token_copy();
    /** The panel's file routes, under the file lock, for an authorised request. */
    Answer file_route(const Request& request);
    /** As `Bridge::open_folder`, without the state's lock. */
    base::Result<premiere::BridgeFolder> open_folder() const;

    // Taken in this order where more than one is held, never while `mutex_` is held.
    std::mutex files_mutex_;
    // Held across a key file's write and the change of the token that goes with it, so a
    // revocation never falls between the two; the server's gate never takes it.
    std::mutex key_mutex_;
    std::mutex mutex_;
    Bridge bridge_;
    // The bridge folder and its fallback, as `bridge_` has them: set once, so file work reads them without the lock.
    const std::filesystem::path folder_;
    const std::filesystem::path fallback_;
    mutable std::mutex token_mutex_;  // held only to copy `token_`
    std::shared_ptr<const std::string> token_;
};

/** The status record of the registered state, locked for the call. */
base::Json status(LocalBridge& local);

/** A new pairing challenge: 32 random bytes as 64 lower-case hexadecimal digits. */
base::Result<std::string> random_token();

/** SHA-256 of `bytes` as 64 lower-case hexadecimal digits. */
std::string digest(std::string_view bytes);

/** Whether two digests are equal, in a time that does not depend on where they differ. */
bool same_digest(std::string_view left, std::string_view right);

/** Whether the panel may read the bridge folder's file `name` over HTTP. */
bool readable(std::string_view name);

/** Whether the panel may write the bridge folder's file `name` over HTTP. */
bool writable(std::string_view name);

/**
 * The token in the key file at `path`, when it is a regular file of this user that nobody
 * else may read or write, not a link, holding exactly 64 hexadecimal digits (kept as they
 * are) and nothing else. Anything else means no token; the file is left alone.
 */
std::optional<std::string> load_key(const std::filesystem::path& path);

/**
 * Why the key file at `path` could not be saved, for the user: the file in the way and its
 * owner when another user's file holds the place, else "Could not save pairing.".
 */
std::string save_failure_text(const std::filesystem::path& path);

}  // namespace premiere_local
