/*
 * Wraps a non-blocking eventfd so that other threads can interrupt a poll. A signal raises the
 * counter, which keeps the descriptor readable until wait reads it back to zero, so several
 * signals before one wait merge into a single wake-up.
 */
#include "base/net/wake.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/os_error.hpp"

namespace base::net {

Result<Wake> Wake::open() {
    UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event) return error(os_error_text(errno));
    return Wake(std::move(event));
}

void Wake::signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(event_.get(), &one, sizeof one);
}

int Wake::wait(std::vector<pollfd>& watched, std::optional<Clock::time_point> nearest,
               std::chrono::milliseconds longest) const {
    int timeout = -1;
    if (nearest) {
        // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make the caller spin until the
        // moment comes.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, longest.count()));
    }
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0) return -1;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(event_.get(), &count, sizeof count);
    return ready;
}

}  // namespace base::net
