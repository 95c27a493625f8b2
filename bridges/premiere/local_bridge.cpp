#include "bridges/premiere/local_bridge.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/crypto/random_token.hpp"
#include "base/crypto/sha256.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"

namespace premiere_local {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTokenLength = 64;
constexpr mode_t kKeyFileMode = 0600;
constexpr const char* kPanelHeartbeatName = "panel.json";

// The name of the user `uid`, or the number when the system has no name for it.
std::string user_name(uid_t uid) {
    std::vector<char> buffer(16 * 1024);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return "user " + std::to_string(uid);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

base::Result<premiere::BridgeFolder> open_checked(const fs::path& folder, const fs::path& fallback) {
    if (fallback.empty()) {
        premiere::OpenedFolder opened = premiere::open_exchange_folder(folder);
        if (!opened.check.usable) return base::error(opened.check.problem.empty() ? "The bridge folder is missing." : opened.check.problem);
        return premiere::BridgeFolder{folder, {}, std::move(opened.descriptor)};
    }
    return premiere::open_bridge_folder(folder, fallback);
}

}  // namespace

base::Result<std::string> random_token() {
    auto token = base::random_token(32);
    if (!token) return base::error(kChallengeFailedText);
    return token;
}

std::string digest(std::string_view bytes) { return base::sha256_hex(bytes); }

// Every byte pair is compared, whatever differs first, so the time taken does not tell how
// much of a guess was right.
bool same_digest(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    }
    return difference == 0;
}

base::Json status(LocalBridge& local) { return local.lock()->status(); }

LocalBridge::LocalBridge(Bridge bridge)
    : bridge_(std::move(bridge)), folder_(bridge_.folder), fallback_(bridge_.fallback) {
    if (bridge_.token) token_ = std::make_shared<const std::string>(*bridge_.token);
}

void LocalBridge::keep_token_copy() {
    const std::optional<std::string>& token = bridge_.token;
    std::lock_guard lock(token_mutex_);
    if (token.has_value() == (token_ != nullptr) && (!token || *token == *token_)) return;
    token_ = token ? std::make_shared<const std::string>(*token) : nullptr;
}

bool LocalBridge::holds_token(const std::optional<std::string>& bearer) const {
    if (!bearer) return false;
    std::shared_ptr<const std::string> token;
    {
        std::lock_guard lock(token_mutex_);
        token = token_;
    }
    return token && same_digest(digest(*bearer), *token);
}

base::Result<void> LocalBridge::disconnect() {
    // A write of the panel's heartbeat that was authorised before the revocation would
    // otherwise land after the heartbeat's removal.
    std::lock_guard files(files_mutex_);
    std::lock_guard keys(key_mutex_);
    return lock()->disconnect();
}

base::Result<void> LocalBridge::decide(const std::string& code, bool allow) {
    // A revocation waits for the whole decision: it never removes the key file between the
    // write and the token's change, which would leave a pairing it had revoked.
    std::lock_guard keys(key_mutex_);
    std::optional<std::string> hash;
    std::filesystem::path key_path;
    KeyWriter write_key;
    {
        auto locked = lock();
        hash = OV_TRY(locked->decision(code, allow));
        key_path = locked->key_path;
        write_key = locked->write_key;
    }
    if (!hash) return {};
    // The write and its flush happen outside the state's lock, which the gate's thread takes
    // for the pairing routes; until the token changes, the pairing stays pending.
    if (!write_key(key_path, *hash)) return base::error(save_failure_text(key_path));
    lock()->allowed(*hash);
    return {};
}

base::Result<premiere::BridgeFolder> LocalBridge::open_folder() const { return open_checked(folder_, fallback_); }

bool Bridge::sweep_expired() {
    if (pending && clock() >= pending->expires_at) pending.reset();
    return pending.has_value();
}

base::Json Bridge::status() {
    sweep_expired();
    return base::Json{
        {"available", !error.has_value()},
        {"error", error ? base::Json(*error) : base::Json(nullptr)},
        {"paired", token.has_value()},
        {"pendingCode", pending ? base::Json(pending->code) : base::Json(nullptr)},
        {"validation", kValidationText},
    };
}

base::Result<std::optional<std::string>> Bridge::decision(const std::string& code, bool allow) {
    if (!sweep_expired() || code != pending->code) return base::error(kPairingExpiredText);
    if (!allow) {
        pending.reset();
        return std::optional<std::string>();
    }
    // A failed save keeps the old key file and the old token; the pairing stays pending.
    return std::optional(pending->hash);
}

void Bridge::allowed(const std::string& hash) {
    token = hash;
    // The user allowed it while it was live; should it have expired during the write, a
    // pairing asked for since stays pending.
    if (pending && pending->hash == hash) pending.reset();
}

base::Result<premiere::BridgeFolder> Bridge::open_folder() const { return open_checked(folder, fallback); }

base::Result<void> Bridge::disconnect() {
    if (::unlink(key_path.c_str()) != 0 && errno != ENOENT) return base::error(kRevokeFailedText);
    token.reset();
    pending.reset();
    if (auto opened = open_folder()) ::unlinkat(opened->fd(), kPanelHeartbeatName, 0);
    return {};
}

std::optional<std::string> load_key(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    const bool trusted = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    if (!trusted) {
        ::close(descriptor);
        return std::nullopt;
    }
    auto content = base::read_open_file(descriptor, kTokenLength + 1);
    ::close(descriptor);
    if (!content || content->size() != kTokenLength) return std::nullopt;
    for (const char c : *content) {
        if (!is_hex_digit(c)) return std::nullopt;
    }
    return *content;
}

std::string save_failure_text(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid()) {
        return std::string("Could not save pairing: ") + premiere::path_text(path) + " is in the way and belongs to " +
               user_name(status.st_uid) + ". Remove it, or pair the panel from a folder of your own.";
    }
    return kSavePairingFailedText;
}

base::Result<void> save_key(const fs::path& path, const std::string& token) {
    return base::write_file_atomically(path, token, kKeyFileMode);
}

}  // namespace premiere_local
