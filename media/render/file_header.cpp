/*
 * Opens a file, notes its kind and size once from the open descriptor, and then serves exact reads
 * at given offsets.
 */
#include "media/render/file_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.hpp"

namespace media {

base::Result<HeaderReader> HeaderReader::open(const std::filesystem::path& file) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before its kind could
    // be checked.
    base::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor) return base::error(base::os_error_text(errno));
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) return base::error(base::os_error_text(errno));
    return HeaderReader(std::move(descriptor), S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size));
}

base::Result<bool> HeaderReader::read_at(void* into, std::size_t count, std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped; the
        // descriptor's own position stays unused.
        const ssize_t got = ::pread(descriptor_.get(), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return base::error(base::os_error_text(errno));
        if (got == 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace media
