#include "base/net/head_gate.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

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
    return std::unique_ptr<HeadGate>(new HeadGate(limits, std::move(handler), std::move(body_size), std::move(wake)));
}

HeadGate::HeadGate(GateLimits limits, Handler handler, BodySize body_size, UniqueFd wake)
    : limits_(limits), handler_(std::move(handler)), body_size_(std::move(body_size)), wake_(std::move(wake)) {
    thread_ = std::thread([this] { run(); });
}

HeadGate::~HeadGate() {
    {
        std::lock_guard lock(arrivals_mutex_);
        stopping_ = true;
    }
    signal_event(wake_);
    if (thread_.joinable()) thread_.join();
}

void HeadGate::admit(UniqueFd socket) {
    {
        std::lock_guard lock(arrivals_mutex_);
        if (stopping_) return;
        arrivals_.push_back(std::move(socket));
        // Connections that arrive faster than the gate takes them are bounded as the
        // watched ones are: the oldest is dropped, so no client holds descriptors unwatched.
        if (arrivals_.size() > limits_.most_waiting) arrivals_.erase(arrivals_.begin());
    }
    signal_event(wake_);
}

void HeadGate::run() {
    std::vector<pollfd> watched;
    while (true) {
        watched.clear();
        watched.push_back(pollfd{wake_.get(), POLLIN, 0});
        std::optional<Clock::time_point> nearest;
        for (const Waiting& waiting : waiting_) {
            watched.push_back(pollfd{waiting.connection.fd(), POLLIN, 0});
            if (!nearest || waiting.deadline < *nearest) nearest = waiting.deadline;
        }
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
        }
        // The connections that were watched, in the order of `watched` after the wake entry;
        // those that arrived just now come after them.
        std::size_t index = 1;
        const auto now = Clock::now();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++index) {
            const bool has_input = ready > 0 && watched[index].revents != 0;
            if ((has_input || it->deadline <= now) && read_waiting(*it)) {
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        for (UniqueFd& socket : arrived) {
            waiting_.push_back(Waiting{Connection(std::move(socket), limits_.wait_limit), Clock::now() + limits_.deadline});
            if (waiting_.size() > limits_.most_waiting) {
                waiting_.front().connection.close(std::chrono::milliseconds(0));
                waiting_.pop_front();
            }
        }
    }
    for (Waiting& waiting : waiting_) waiting.connection.close(std::chrono::milliseconds(0));
    waiting_.clear();
}

void HeadGate::leave(Connection& connection, ReadOutcome& head) {
    handler_(connection, head);
    connection.close(std::chrono::milliseconds(0));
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
