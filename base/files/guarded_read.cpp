/*
 * Reads a regular file into a string under a size limit. The path version opens without blocking
 * and closes the descriptor whatever the outcome; the reading and checks sit in the descriptor
 * version, which examines the open file itself, so what was checked is what is read.
 */
#include "base/files/guarded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_error.hpp"

namespace base {

Result<std::string> read_open_file(int descriptor, std::size_t max_bytes) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return error(ErrorKind::Read, os_error_text(errno));
    if (S_ISDIR(status.st_mode)) return error(ErrorKind::NotRegular, os_error_text(EISDIR));
    if (!S_ISREG(status.st_mode)) return error(ErrorKind::NotRegular, kNotRegularFileText);

    // A regular file opened with O_NONBLOCK reads as usual; the flag only mattered for open.
    std::string content;
    const std::size_t expected = static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0);
    // The reported size is only a hint; capping it keeps a huge file from reserving more than the
    // limit allows.
    content.reserve(std::min(expected, max_bytes) + 1);
    char buffer[64 * 1024];
    // Read up to one byte past the limit, so a file that grew since fstat is caught too.
    while (content.size() <= max_bytes) {
        // With a limit of 10 and 10 bytes held, 1 more is asked for: getting it makes 11, too
        // large, while end of file leaves an acceptable 10.
        const std::size_t wanted = std::min(sizeof buffer, max_bytes + 1 - content.size());
        const ssize_t got = ::read(descriptor, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error(ErrorKind::Read, os_error_text(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (content.size() > max_bytes) {
        return error(ErrorKind::TooLarge, "larger than " + std::to_string(max_bytes) + " bytes");
    }
    return content;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, Links links) {
    // c_str() would end at an embedded null byte, and open would act on a shorter path.
    if (path.native().find('\0') != std::string::npos) {
        return error(ErrorKind::Open, os_error_text(EINVAL));
    }
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    const int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return error(ErrorKind::Open, os_error_text(errno));
    auto content = read_open_file(descriptor, max_bytes);
    ::close(descriptor);
    return content;
}

}  // namespace base
