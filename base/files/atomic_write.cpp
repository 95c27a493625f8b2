#include "base/files/atomic_write.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "base/files/directory_listing.hpp"
#include "base/files/folders.hpp"
#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSuffixDigits = 12;
constexpr std::string_view kTemporaryEnding = ".tmp";

std::string random_suffix() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // Exclusive creation keeps a guessable name safe; the randomness only avoids clashes.
        value = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&value));
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (std::size_t i = 0; i < kSuffixDigits; ++i) {
        suffix += kDigits[value & 0xF];
        value >>= 4;
    }
    return suffix;
}

// What comes before the random digits of the target's temporary files. The target's own
// name is shortened so that a target whose name is near the file-name limit does not fail
// on its temporary file alone.
std::string temporary_prefix(const std::string& target_name) {
    constexpr std::size_t kKeptBytes = 200;
    return "." + target_name.substr(0, kKeptBytes) + ".";
}

// A hidden name beside the target.
std::string temporary_name(const std::string& target_name) {
    return temporary_prefix(target_name) + random_suffix() + std::string(kTemporaryEnding);
}

bool is_temporary_name(std::string_view name, const std::string& prefix) {
    if (name.size() != prefix.size() + kSuffixDigits + kTemporaryEnding.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(kTemporaryEnding)) return false;
    const std::string_view digits = name.substr(prefix.size(), kSuffixDigits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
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

// Writes `bytes` to the new file, flushes it to disk and closes it (also on failure).
// Answers the errno of the failure, 0 on success.
int write_flush_close(int descriptor, std::string_view bytes) {
    if (!write_all(descriptor, bytes) || ::fsync(descriptor) != 0) {
        const int failure = errno;
        ::close(descriptor);
        return failure;
    }
    if (::close(descriptor) != 0 && errno != EINTR) return errno;
    return 0;
}

// A file named relative to a folder: `folder` is an open folder, or AT_FDCWD for a path.
struct Place {
    int folder;
    std::string name;
};

// Writes, flushes and renames an exclusively created temporary file over `target`; on any
// failure the temporary file is removed.
Result<void> finish_through(int descriptor, const Place& temporary, const Place& target, std::string_view bytes) {
    const auto fail = [&](int error_number) -> Result<void> {
        ::unlinkat(temporary.folder, temporary.name.c_str(), 0);
        return error(os_error_text(error_number));
    };

    if (const int failure = write_flush_close(descriptor, bytes); failure != 0) return fail(failure);
    if (::renameat(temporary.folder, temporary.name.c_str(), target.folder, target.name.c_str()) != 0) {
        return fail(errno);
    }
    return {};
}

int create_exclusively_in(int folder, const std::string& name, mode_t mode) {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

bool is_plain_component(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// The open folder `folder` again, as a descriptor that can flush its entries. One that may
// be written but not listed still takes files: it is then held as it was given (a path
// descriptor), and its flush is left out.
UniqueFd folder_for_entries(int folder) {
    UniqueFd descriptor(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) descriptor = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    return descriptor;
}

// Removes the old temporary files in the open folder whose names `is_ours` accepts.
template <typename NameTest>
void sweep_temporaries(int folder, std::chrono::seconds age, const NameTest& is_ours) {
    Result<DirectoryListing> listing = DirectoryListing::of(folder);
    if (!listing) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto cutoff = static_cast<long long>(now.tv_sec) - static_cast<long long>(age.count());
    while (const char* name = listing->next()) {
        if (!is_ours(std::string_view(name))) continue;
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || static_cast<long long>(status.st_mtim.tv_sec) >= cutoff) continue;
        ::unlinkat(folder, name, 0);
    }
}

// A temporary name of any target: a point, the target's (shortened) name, then what
// follows it in every temporary name (a point, the digits, ".tmp").
bool is_any_temporary_name(std::string_view name) {
    constexpr std::size_t kShortest = 1 + 1 + 1 + kSuffixDigits + kTemporaryEnding.size();
    if (name.size() < kShortest || name.front() != '.') return false;
    return is_temporary_name(name.substr(name.size() - (kShortest - 2)), ".");
}

}  // namespace

void remove_stale_temporaries_in(int folder, const std::string& target_name, std::chrono::seconds age) {
    const std::string prefix = temporary_prefix(target_name);
    sweep_temporaries(folder, age, [&](std::string_view name) { return is_temporary_name(name, prefix); });
}

void remove_stale_temporaries(const fs::path& folder, const std::string& target_name, std::chrono::seconds age) {
    const UniqueFd open_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open_folder) remove_stale_temporaries_in(open_folder.get(), target_name, age);
}

void remove_all_stale_temporaries(const fs::path& folder, std::chrono::seconds age) {
    const UniqueFd open_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open_folder) sweep_temporaries(open_folder.get(), age, is_any_temporary_name);
}

Result<StagedFile> StagedFile::stage(const fs::path& target, std::string_view bytes, mode_t mode) {
    if (target.native().find('\0') != std::string::npos) return error(os_error_text(EINVAL));
    const std::string name = target.filename().native();
    if (name.empty()) return error(os_error_text(EISDIR));
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return error(os_error_text(errno));
    return stage_in(folder.get(), name, bytes, mode);
}

Result<StagedFile> StagedFile::stage_in(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
    if (!is_plain_component(name)) return error(os_error_text(EINVAL));
    UniqueFd own_folder = folder_for_entries(folder);
    if (!own_folder) return error(os_error_text(errno));
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = temporary_name(name);
        descriptor = create_exclusively_in(folder, temporary, mode);
        if (descriptor < 0 && errno != EEXIST) return error(os_error_text(errno));
    }
    if (descriptor < 0) return error(os_error_text(EEXIST));
    StagedFile staged(std::move(own_folder), temporary, name);  // removes the temporary file on a failure below
    if (const int failure = write_flush_close(descriptor, bytes); failure != 0) return error(os_error_text(failure));
    return staged;
}

StagedFile::StagedFile(UniqueFd folder, std::string temporary, std::string target)
    : folder_(std::move(folder)), temporary_(std::move(temporary)), target_(std::move(target)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        temporary_ = std::move(other.temporary_);
        target_ = std::move(other.target_);
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
    if (folder_) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    folder_.reset();
}

Result<void> StagedFile::replace() {
    if (!folder_) return error(os_error_text(ENOENT));
    if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), target_.c_str()) != 0) {
        const int failure = errno;
        discard();
        return error(os_error_text(failure));
    }
    // Make the rename itself durable; the new content is already in place, so a failure
    // here is not reported.
    flush_folder_entries(folder_.get());
    folder_.reset();
    return {};
}

Result<void> write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    StagedFile staged = OV_TRY(StagedFile::stage(target, bytes, mode));
    return staged.replace();
}

Result<void> write_file_atomically_via(const fs::path& temporary, const fs::path& target, std::string_view bytes,
                                       mode_t mode) {
    if (target.native().find('\0') != std::string::npos || temporary.native().find('\0') != std::string::npos) {
        return error(os_error_text(EINVAL));
    }
    if (target.filename().empty()) return error(os_error_text(EISDIR));
    const int descriptor = create_exclusively_in(AT_FDCWD, temporary.native(), mode);
    if (descriptor < 0) return error(os_error_text(errno));
    return finish_through(descriptor, Place{AT_FDCWD, temporary.native()}, Place{AT_FDCWD, target.native()}, bytes);
}

Result<UniqueFd> open_folder_in(const fs::path& parent, const std::string& name, mode_t mode) {
    if (parent.native().find('\0') != std::string::npos || !is_plain_component(name)) {
        return error(os_error_text(EINVAL));
    }
    const UniqueFd outer(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!outer) return error(os_error_text(errno));
    if (::mkdirat(outer.get(), name.c_str(), mode) == 0) flush_folder_entries(outer.get());
    else if (errno != EEXIST) return error(os_error_text(errno));
    UniqueFd folder(::openat(outer.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return error(os_error_text(errno));
    return folder;
}

Result<void> write_file_atomically_via_in(int folder, const std::string& temporary, const std::string& name,
                                          std::string_view bytes, mode_t mode) {
    if (!is_plain_component(name) || !is_plain_component(temporary)) return error(os_error_text(EINVAL));
    const int descriptor = create_exclusively_in(folder, temporary, mode);
    if (descriptor < 0) return error(os_error_text(errno));
    return finish_through(descriptor, Place{folder, temporary}, Place{folder, name}, bytes);
}

Result<void> write_file_atomically_in(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
    StagedFile staged = OV_TRY(StagedFile::stage_in(folder, name, bytes, mode));
    return staged.replace();
}

}  // namespace base
