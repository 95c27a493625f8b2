#include "media/render/file_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace media {

base::Result<HeaderReader> HeaderReader::open(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return base::error(base::os_error_text(errno));
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        const int failure = errno;
        ::close(descriptor);
        return base::error(base::os_error_text(failure));
    }
    return HeaderReader(descriptor, S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size));
}

HeaderReader::HeaderReader(HeaderReader&& other) noexcept
    : descriptor_(other.descriptor_), regular_(other.regular_), size_(other.size_) {
    other.descriptor_ = -1;
}

HeaderReader::~HeaderReader() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

base::Result<bool> HeaderReader::read_at(void* into, std::size_t count, std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return base::error(base::os_error_text(errno));
        if (got == 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace media
