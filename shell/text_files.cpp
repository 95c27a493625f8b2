#include "shell/text_files.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "base/files/guarded_read.hpp"
#include "base/os_error.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// The sequence starting at `at`: its length when it is valid UTF-8, otherwise (valid false)
// the length of its longest valid beginning, at least 1, which becomes one U+FFFD.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequence_at(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return {i, false};
        const unsigned char next = byte(at + i);
        const unsigned char from = i == 1 ? low : 0x80;
        const unsigned char to = i == 1 ? high : 0xBF;
        if (next < from || next > to) return {i, false};
    }
    return {length, true};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string random_suffix() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
    }
    std::string text;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Sequence sequence = sequence_at(bytes, at);
        if (sequence.valid) {
            text.append(bytes.substr(at, sequence.length));
        } else {
            text += "\xEF\xBF\xBD";
        }
        at += sequence.length;
    }
    return text;
}

base::Result<std::string> read_text_file(const fs::path& path) {
    // No size limit: the page reads caption and transcript files whole.
    constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max() - 1;
    base::ReadFailure failure = base::ReadFailure::None;
    auto bytes = base::read_regular_file(path, kWhole, base::Links::Follow, &failure);
    if (!bytes) {
        if (failure == base::ReadFailure::NotRegular && bytes.error() == base::kNotRegularFileText) {
            return base::error("That is not a regular file: " + path.native());
        }
        return bytes;
    }
    return repair_utf8(*bytes);
}

base::Result<void> write_text_file(const fs::path& path, std::string_view text) {
    const fs::path folder = path.parent_path();
    const fs::path temporary = folder / ("." + path.filename().native() + "." + random_suffix() + ".tmp");

    mode_t mode = 0600;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return base::error(base::os_error_text(EISDIR));
        if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    }

    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) return base::error(base::os_error_text(errno));
    const auto fail = [&](int error_number) {
        ::close(file.release());
        ::unlink(temporary.c_str());
        return base::error(base::os_error_text(error_number));
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fchmod(file.get(), mode) != 0) return fail(errno);
    if (::fsync(file.get()) != 0) return fail(errno);
    if (::close(file.release()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return base::error(base::os_error_text(error_number));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return base::error(base::os_error_text(error_number));
    }
    return {};
}

}  // namespace shell
