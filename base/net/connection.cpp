/*
 * Serves one client socket without blocking inside recv or send: reads and writes try the call
 * first and, on EAGAIN, sleep in poll through wait_for, which applies the time bounds. Received
 * bytes collect in buffer_, where receive appends them and read_head and read_exact cut their
 * result off the front, so a surplus serves the next read. Closing shuts down writing, drops late
 * input and then releases the descriptor.
 */
#include "base/net/connection.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace base::net {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Rounds up, so 0.4 ms left becomes 1 and poll reports no timeout before the moment has come. A
// moment already past gives 0, and the cap of a day keeps the count within an int.
int milliseconds_until(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

}  // namespace

Connection::Connection(UniqueFd socket, std::chrono::milliseconds wait_limit)
    : socket_(std::move(socket)), wait_limit_(wait_limit) {}

Connection::Wait Connection::wait_for(short events, std::optional<Clock::time_point> until) {
    for (;;) {
        Clock::time_point end = Clock::now() + wait_limit_;
        if (until && *until < end) end = *until;
        if (deadline_ && *deadline_ < end) end = *deadline_;
        // A bound already reached ends the wait without a poll, even if the socket is ready. With
        // a deadline of now, receive still takes what has arrived, since it tries recv first, but
        // does not sleep.
        if (Clock::now() >= end) return Wait::TimedOut;
        pollfd watched{socket_.get(), events, 0};
        const int ready = ::poll(&watched, 1, milliseconds_until(end));
        if (ready > 0) return Wait::Ready;  // an error or hang-up shows in the next call
        if (ready == 0) return Wait::TimedOut;
        if (errno != EINTR) return Wait::Failed;
    }
}

// `most` must be above zero: recv with a length of 0 returns 0, which would pass for Closed.
// read_head and gather both make sure of it.
ReadEnd Connection::receive(std::size_t most) {
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t count = ::recv(socket_.get(), chunk, std::min(most, sizeof chunk), MSG_DONTWAIT);
        if (count > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(count));
            return ReadEnd::Complete;
        }
        if (count == 0) return ReadEnd::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ReadEnd::Failed;
        switch (wait_for(POLLIN, std::nullopt)) {
            case Wait::Ready: break;
            case Wait::TimedOut: return ReadEnd::TimedOut;
            case Wait::Failed: return ReadEnd::Failed;
        }
    }
}

bool Connection::await_input(std::chrono::milliseconds patience) {
    // poll sees only the socket, so a request already in buffer_ would go unnoticed without this
    // check.
    if (!buffer_.empty()) return true;
    const auto until = Clock::now() + patience;
    for (;;) {
        pollfd watched{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, milliseconds_until(until));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // the next read reports the error
    }
}

ReadOutcome Connection::read_head(std::size_t limit) {
    std::size_t searched = 0;  // the blank line cannot start before this
    for (;;) {
        const std::string_view within = std::string_view(buffer_).substr(0, limit);
        const std::size_t found = within.find(kHeadEnd, searched);
        if (found != std::string_view::npos) {
            ReadOutcome outcome{ReadEnd::Complete, buffer_.substr(0, found + kHeadEnd.size())};
            buffer_.erase(0, found + kHeadEnd.size());
            return outcome;
        }
        if (within.size() >= limit) return {ReadEnd::TooLarge, {}};
        // The blank line may be split between two receives, so the search steps back three bytes:
        // with 20 held, ending in CR LF CR, it resumes at 17 and matches once the LF arrives.
        searched = within.size() < kHeadEnd.size() ? 0 : within.size() - (kHeadEnd.size() - 1);
        const ReadEnd end = receive(limit - within.size());
        if (end != ReadEnd::Complete) return {end, {}};
    }
}

// What arrived before a timeout stays in buffer_, so a later call with the same count goes on from
// there.
ReadEnd Connection::gather(std::size_t count) {
    while (buffer_.size() < count) {
        const ReadEnd end = receive(count - buffer_.size());
        if (end != ReadEnd::Complete) return end;
    }
    return ReadEnd::Complete;
}

ReadOutcome Connection::read_exact(std::size_t count) {
    if (const ReadEnd end = gather(count); end != ReadEnd::Complete) return {end, {}};
    ReadOutcome outcome{ReadEnd::Complete, buffer_.substr(0, count)};
    buffer_.erase(0, count);
    return outcome;
}

bool Connection::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            answered_ = true;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (wait_for(POLLOUT, std::nullopt) != Wait::Ready) return false;
    }
    return true;
}

void Connection::interrupt() {
    if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

void Connection::close(std::chrono::milliseconds drain) {
    if (!socket_) return;
    end_writing();
    // The drain has a bound of its own: a connection cut at its deadline still drains, so
    // that the answer to it is not lost to a reset.
    deadline_.reset();
    const auto until = Clock::now() + drain;
    std::size_t budget = SIZE_MAX;
    // With a drain of zero wait_for times out at once, so nothing is read and the socket closes
    // immediately.
    while (wait_for(POLLIN, until) == Wait::Ready && !drop_arrived(budget)) {
    }
    socket_.reset();
}

void Connection::end_writing() {
    if (socket_) ::shutdown(socket_.get(), SHUT_WR);
    buffer_.clear();
}

bool Connection::drop_arrived(std::size_t& budget) {
    char discarded[16 * 1024];
    // With a budget of 10 and 100 bytes waiting, one recv takes 10 and the drain is over.
    while (budget > 0) {
        const ssize_t count = ::recv(socket_.get(), discarded, std::min(budget, sizeof discarded), MSG_DONTWAIT);
        if (count > 0) {
            budget -= static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
    return true;
}

}  // namespace base::net
