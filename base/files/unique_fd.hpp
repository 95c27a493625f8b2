#pragma once
// The one owner of a file descriptor: closes it exactly once, moves but never copies.

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.hpp"
#include "base/result.hpp"

namespace base {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /** Closes the descriptor now (when there is one), ignoring how the close went. */
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    /**
     * Closes the descriptor now and says how that went: a file's last write can fail only
     * here. The descriptor is gone either way. Error: the operating system's text (EBADF for
     * an empty owner, or a descriptor closed behind this owner's back).
     */
    Result<void> close() {
        const int fd = std::exchange(fd_, -1);
        if (fd < 0) return error(os_error_text(EBADF));
        if (::close(fd) != 0) return error(os_error_text(errno));
        return {};
    }
    /** Gives the descriptor up without closing it: whoever takes it closes it. */
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace base
