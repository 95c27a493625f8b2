#include "base/net/head_gate.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "base/os_error.hpp"

namespace base::net {

namespace {

void signal_event(const UniqueFd& event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(event.get(), &one, sizeof one);
}

}  // namespace

Result<std::unique_ptr<HeadGate>> HeadGate::start(GateLimits limits, Handler handler, BodySize body_size) {
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return error(os_error_text(errno));
    if (limits.body_deadline.count() <= 0) limits.body_deadline = limits.deadline;
    try {
        return std::unique_ptr<HeadGate>(new HeadGate(limits, std::move(handler), std::move(body_size), std::move(wake)));
    } catch (const std::system_error& failure) {
        // The gate's thread could not start (the system's thread limit, say).
        return error(os_error_text(failure.code()));
    }
}

HeadGate::HeadGate(GateLimits limits, Handler handler, BodySize body_size, UniqueFd wake)
    : limits_(limits), handler_(std::move(handler)), body_size_(std::move(body_size)), wake_(std::move(wake)) {
    thread_ = std::thread([this] { run(); });
}

HeadGate::~HeadGate() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void HeadGate::stop() {
    {
        std::lock_guard lock(arrivals_mutex_);
        stopping_ = true;
    }
    room_made_.notify_all();
    signal_event(wake_);
}

bool HeadGate::wait_for_room() {
    std::unique_lock lock(arrivals_mutex_);
    room_made_.wait(lock, [this] { return stopping_ || arrivals_.size() + held_ < limits_.most_waiting; });
    return !stopping_;
}

void HeadGate::admit(UniqueFd socket) {
    {
        std::lock_guard lock(arrivals_mutex_);
        if (stopping_) return;
        arrivals_.push_back(std::move(socket));
    }
    signal_event(wake_);
}

void HeadGate::count_held(std::size_t held) {
    {
        std::lock_guard lock(arrivals_mutex_);
        held_ = held;
    }
    room_made_.notify_all();
}

void HeadGate::run() {
    std::vector<pollfd> watched;
    while (true) {
        // The wake first, then the draining connections, then the waiting ones.
        watched.clear();
        watched.push_back(pollfd{wake_.get(), POLLIN, 0});
        std::optional<Clock::time_point> nearest;
        const auto watch = [&](const Connection& connection, Clock::time_point deadline) {
            watched.push_back(pollfd{connection.fd(), POLLIN, 0});
            if (!nearest || deadline < *nearest) nearest = deadline;
        };
        for (const Draining& draining : draining_) watch(draining.connection, draining.ends());
        for (const Waiting& waiting : waiting_) watch(waiting.connection, waiting.deadline);
        int timeout = -1;
        if (nearest) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, limits_.deadline.count()));
        }
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready < 0) {
            // A signal interrupted the wait, which then told nothing: the wake and the
            // arrivals stay as they are, so the next wait sees them at once.
            std::lock_guard lock(arrivals_mutex_);
            if (stopping_) break;
            continue;
        }
        // The wake is taken before stopping is looked at: a stop that signals after this read
        // leaves the descriptor readable, so the next poll returns at once.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wake_.get(), &count, sizeof count);
        std::vector<UniqueFd> arrived;
        {
            std::lock_guard lock(arrivals_mutex_);
            if (stopping_) break;
            arrived.swap(arrivals_);
            held_ = waiting_.size() + arrived.size();
        }
        // The connections in the order of `watched` after the wake entry. Those that leave
        // the gate now start draining behind the ones watched; those that arrived just now
        // come after them all.
        std::size_t index = 1;
        const auto now = Clock::now();
        for (auto it = draining_.begin(); it != draining_.end(); ++index) {
            const bool has_input = ready > 0 && watched[index].revents != 0;
            bool over = false;
            if (has_input) {
                over = it->connection.drop_arrived(it->budget);
                it->pause_ends = now + limits_.drain_pause;
            }
            if (over || it->ends() <= now) {
                it->connection.close(std::chrono::milliseconds(0));
                it = draining_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = waiting_.begin(); it != waiting_.end(); ++index) {
            const bool has_input = ready > 0 && watched[index].revents != 0;
            if ((has_input || it->deadline <= now) && read_waiting(*it)) {
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        // Their deadlines start now: in the listening queue they waited for the gate, not it for them.
        for (UniqueFd& socket : arrived) {
            waiting_.push_back(Waiting{Connection(std::move(socket), limits_.wait_limit), Clock::now() + limits_.deadline});
        }
        count_held(waiting_.size());
    }
    for (Draining& draining : draining_) draining.connection.close(std::chrono::milliseconds(0));
    draining_.clear();
    for (Waiting& waiting : waiting_) waiting.connection.close(std::chrono::milliseconds(0));
    waiting_.clear();
    std::lock_guard lock(arrivals_mutex_);
    arrivals_.clear();
}

void HeadGate::leave(Connection& connection, ReadOutcome& head) {
    handler_(connection, head);
    if (connection.fd() < 0) return;  // the handler took it
    if (!connection.answered()) {
        connection.close(std::chrono::milliseconds(0));
        return;
    }
    // Closed with input unread, the connection would be reset, and a client still sending
    // its body could lose the answer; so it drains here, watched with the waiting ones.
    connection.end_writing();
    const auto now = Clock::now();
    draining_.push_back(Draining{std::move(connection), now + limits_.drain_time, now + limits_.drain_pause, limits_.drain_bytes});
    if (draining_.size() > limits_.most_draining) {
        draining_.front().connection.close(std::chrono::milliseconds(0));
        draining_.pop_front();
    }
}

bool HeadGate::read_waiting(Waiting& waiting) {
    Connection& connection = waiting.connection;
    // Takes only what has arrived: a deadline that has passed makes every wait end at once.
    connection.set_deadline(Clock::now());
    if (!waiting.head) {
        ReadOutcome head = connection.read_head(limits_.head_bytes);
        if (head.end == ReadEnd::TimedOut && waiting.deadline > Clock::now()) {
            connection.set_deadline(std::nullopt);
            return false;
        }
        const std::size_t body = head.complete() && body_size_ ? body_size_(head.bytes) : 0;
        if (body == 0) {
            connection.set_deadline(std::nullopt);
            leave(connection, head);
            return true;
        }
        waiting.head = std::move(head);
        waiting.body = body;
        waiting.deadline = Clock::now() + limits_.body_deadline;
    }
    const ReadEnd end = connection.gather(waiting.body);
    connection.set_deadline(std::nullopt);
    if (end == ReadEnd::TimedOut && waiting.deadline > Clock::now()) return false;
    if (end != ReadEnd::Complete) waiting.head = ReadOutcome{end, {}};
    leave(connection, *waiting.head);
    return true;
}

}  // namespace base::net
