#include "shell/text_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"

namespace shell {

namespace fs = std::filesystem;

base::Result<std::string> read_text_file(const fs::path& path) {
    // No size limit: the page reads caption and transcript files whole.
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max() - 1;
    auto bytes = base::read_regular_file(path, kWhole, base::Links::Follow);
    if (!bytes) {
        if (bytes.error_kind() == base::ErrorKind::NotRegular && bytes.error() == base::kNotRegularFileText) {
            return base::error("That is not a regular file: " + path.native());
        }
        return bytes;
    }
    return base::repair_utf8(*bytes);
}

base::Result<void> write_text_file(const fs::path& path, std::string_view text) {
    // A rewritten file keeps its permissions; a new one is private to the user.
    mode_t mode = 0600;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return base::error(base::os_error_text(EISDIR));
        if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    }
    return base::write_file_atomically(path, text, mode);
}

}  // namespace shell
