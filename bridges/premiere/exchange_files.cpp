/*
 * Reads JSON connection files under size and link checks, and replaces files through uniquely
 * numbered temporary names. Both reads end in `connection_file`, which parses the bytes or turns a
 * failure into the bridge's own text. The writes turn a value into sorted compact text, take the
 * next number from one shared counter and hand both names to the base writer. The variants that
 * take a folder descriptor resolve names inside that open folder, so a path that changes meanwhile
 * does not redirect them.
 */
#include "bridges/premiere/exchange_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files/atomic_write.hpp"
#include "base/files/directory_listing.hpp"
#include "base/files/guarded_read.hpp"
#include "base/json_exact.hpp"
#include "base/os_error.hpp"

namespace premiere {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> next_temporary_number{0};

namespace {

// The guarded read's answer for what reading gave: the refusals in the bridge's own words.
base::Result<base::Json> connection_file(const base::Result<std::string>& bytes, const std::function<bool()>& is_link) {
    // `is_link` is a callback so that the extra lookup is made only after a failed open; a
    // successful read does not pay for it.
    if (!bytes) {
        if (bytes.error_kind() == base::ErrorKind::TooLarge) return base::error(kTooLargeText);
        // Opening without following links fails on a link; tell that apart from other failures.
        if (bytes.error_kind() == base::ErrorKind::Open && is_link()) return base::error(kSymbolicLinkText);
        return base::error(bytes.error());
    }
    auto value = base::parse_json_sorted(*bytes);
    if (!value) return base::error(kInvalidFileText);
    return value;
}

// Looks at the entry itself and not at what it points to. A failed lookup counts as no link, which
// leaves the original open error to be reported.
bool is_link_at(int folder, const char* name) {
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

base::Result<base::Json> read(const fs::path& path) {
    auto bytes = base::read_regular_file(path, kMaxConnectionFileBytes, base::Links::Refuse);
    return connection_file(bytes, [&] { return is_link_at(AT_FDCWD, path.c_str()); });
}

base::Result<base::Json> read_at(int folder, const char* name) {
    // O_NOFOLLOW makes the open fail when the name is a link, and O_NONBLOCK keeps a FIFO without
    // a writer from blocking it.
    const int descriptor = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Copied at once because later calls, the link lookup among them, may overwrite errno.
        const int open_failure = errno;
        return connection_file(base::error(base::ErrorKind::Open, base::os_error_text(open_failure)),
                               [&] { return is_link_at(folder, name); });
    }
    auto bytes = base::read_open_file(descriptor, kMaxConnectionFileBytes);
    ::close(descriptor);
    // The open has already refused links, so a failure here comes from reading and needs no second
    // lookup.
    return connection_file(bytes, [] { return false; });
}

namespace {

// A visitor that stops early still gives success; a caller that needs to know must record it in
// the visitor.
base::Result<void> each_entry_of(base::DirectoryListing& listing,
                                 const std::function<bool(int folder, const char* name)>& visit) {
    while (const char* name = listing.next()) {
        if (!visit(listing.folder(), name)) break;
    }
    return {};
}

}  // namespace

base::Result<void> each_entry(const fs::path& folder, const std::function<bool(int folder, const char* name)>& visit) {
    base::DirectoryListing listing = OV_TRY(base::DirectoryListing::at(folder));
    return each_entry_of(listing, visit);
}

base::Result<void> each_entry(int folder, const std::function<bool(int folder, const char* name)>& visit) {
    base::DirectoryListing listing = OV_TRY(base::DirectoryListing::of(folder));
    return each_entry_of(listing, visit);
}

// A dangling link gives false because the link is followed, and so does any other lookup failure.
bool exists_at(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, 0) == 0;
}

fs::path temporary_path(const fs::path& target, pid_t process, std::uint64_t number) {
    const std::string name = target.filename().native();
    const std::string suffix = std::to_string(process) + "." + std::to_string(number) + ".tmp";
    // Only the last extension goes: "a1b2c3d4.story.json" has its last dot at 14 and keeps
    // "a1b2c3d4.story". A dot at 0, as in ".hidden", starts the name and is no extension, so the
    // whole name is kept.
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return target.parent_path() / (stem + "." + suffix);
}

base::Result<void> atomic_text(const fs::path& target, std::string_view text) {
    // Relaxed order is enough: the addition is atomic, so two threads cannot draw the same number,
    // and no other data is published through the counter. The process id in the name separates
    // concurrent processes.
    const std::uint64_t number = next_temporary_number.fetch_add(1, std::memory_order_relaxed);
    return base::write_file_atomically_via(temporary_path(target, ::getpid(), number), target, text,
                                           kExchangeFileMode);
}

base::Result<void> atomic(const fs::path& target, const base::Json& value) {
    return atomic_text(target, base::dump_sorted_compact(value));
}

base::Result<void> atomic_text_at(int folder, const std::string& name, std::string_view text) {
    const std::uint64_t number = next_temporary_number.fetch_add(1, std::memory_order_relaxed);
    // A bare name has no parent path, so the result is again a bare name to be resolved in
    // `folder`.
    const std::string temporary = temporary_path(name, ::getpid(), number).filename().native();
    return base::write_file_atomically_via_in(folder, temporary, name, text, kExchangeFileMode);
}

base::Result<void> atomic_at(int folder, const std::string& name, const base::Json& value) {
    return atomic_text_at(folder, name, base::dump_sorted_compact(value));
}

}  // namespace premiere
