#include "base/files/atomic_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/os_error.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // Exclusive creation keeps a guessable name safe; the randomness only avoids clashes.
        value = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&value));
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        suffix += kDigits[value & 0xF];
        value >>= 4;
    }
    return suffix;
}

// A hidden name beside the target. The target's own name is shortened so that a target
// whose name is near the file-name limit does not fail on its temporary file alone.
std::string temporary_name(const std::string& target_name) {
    constexpr std::size_t kKeptBytes = 200;
    return "." + target_name.substr(0, kKeptBytes) + "." + random_suffix() + ".tmp";
}

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

enum class FlushRename { Yes, No };

// Writes, flushes and renames an exclusively created temporary file over `target`; on any
// failure the temporary file is removed.
Result<void> finish_through(int descriptor, const fs::path& temporary, const fs::path& target,
                            std::string_view bytes, FlushRename flush_rename) {
    const auto fail = [&](int error_number) -> Result<void> {
        if (descriptor >= 0) ::close(descriptor);
        ::unlink(temporary.c_str());
        return error(os_error_text(error_number));
    };

    if (!write_all(descriptor, bytes)) return fail(errno);
    if (::fsync(descriptor) != 0) return fail(errno);
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0 && errno != EINTR) return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    if (flush_rename == FlushRename::No) return {};

    // Make the rename itself durable; the new content is already in place, so a failure
    // here is not reported.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor >= 0) {
        ::fsync(folder_descriptor);
        ::close(folder_descriptor);
    }
    return {};
}

int create_exclusively(const fs::path& temporary, mode_t mode) {
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

}  // namespace

Result<void> write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    if (target.native().find('\0') != std::string::npos) return error(os_error_text(EINVAL));
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().native();
    if (name.empty()) return error(os_error_text(EISDIR));

    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = folder / temporary_name(name);
        descriptor = create_exclusively(temporary, mode);
        if (descriptor < 0 && errno != EEXIST) return error(os_error_text(errno));
    }
    if (descriptor < 0) return error(os_error_text(EEXIST));
    return finish_through(descriptor, temporary, target, bytes, FlushRename::Yes);
}

Result<void> write_file_atomically_via(const fs::path& temporary, const fs::path& target, std::string_view bytes,
                                       mode_t mode) {
    if (target.native().find('\0') != std::string::npos || temporary.native().find('\0') != std::string::npos) {
        return error(os_error_text(EINVAL));
    }
    if (target.filename().empty()) return error(os_error_text(EISDIR));
    const int descriptor = create_exclusively(temporary, mode);
    if (descriptor < 0) return error(os_error_text(errno));
    return finish_through(descriptor, temporary, target, bytes, FlushRename::No);
}

}  // namespace base
