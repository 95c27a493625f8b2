#include "bridges/premiere/local_bridge.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

base::Result<std::string> random_token() {
    auto token = base::random_token(32);
    if (!token) return base::error(kChallengeFailedText);
    return token;
}

std::string digest(std::string_view bytes) { return base::sha256_hex(bytes); }

base::Json status(LocalBridge& local) { return local.lock()->status(); }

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

base::Result<void> Bridge::decide(const std::string& code, bool allow) {
    if (!sweep_expired() || code != pending->code) return base::error(kPairingExpiredText);
    if (!allow) {
        pending.reset();
        return {};
    }
    // A failed save keeps the old key file and the old token; the pairing stays pending.
    if (!save_key(key_path, pending->hash)) return base::error(kSavePairingFailedText);
    token = pending->hash;
    pending.reset();
    return {};
}

base::Result<void> Bridge::disconnect() {
    if (::unlink(key_path.c_str()) != 0 && errno != ENOENT) return base::error(kRevokeFailedText);
    token.reset();
    pending.reset();
    ::unlink((folder / kPanelHeartbeatName).c_str());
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

base::Result<void> save_key(const fs::path& path, const std::string& token) {
    return base::write_file_atomically(path, token, kKeyFileMode);
}

}  // namespace premiere_local
