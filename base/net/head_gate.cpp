#include "base/net/head_gate.hpp"

#include <optional>
#include <system_error>

#include "base/os_error.hpp"

namespace base::net {

Result<std::unique_ptr<HeadGate>> HeadGate::start(GateLimits limits, Handler handler, BodySize body_size) {
    Wake wake = OV_TRY(Wake::open());
    if (limits.body_deadline.count() <= 0) limits.body_deadline = limits.deadline;
    std::unique_ptr<Drainer> drainer =
        OV_TRY(Drainer::start({limits.drain_pause, limits.drain_time, limits.drain_bytes, limits.most_draining}));
    try {
        return std::unique_ptr<HeadGate>(
            new HeadGate(limits, std::move(handler), std::move(body_size), std::move(wake), std::move(drainer)));
    } catch (const std::system_error& failure) {
        // The gate's thread could not start (the system's thread limit, say).
        return error(os_error_text(failure.code()));
    }
}

HeadGate::HeadGate(GateLimits limits, Handler handler, BodySize body_size, Wake wake, std::unique_ptr<Drainer> drainer)
    : limits_(limits),
      handler_(std::move(handler)),
      body_size_(std::move(body_size)),
      wake_(std::move(wake)),
      drainer_(std::move(drainer)) {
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
    wake_.signal();
    drainer_->stop();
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
    wake_.signal();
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
        // The wake first, then the waiting connections.
        watched.clear();
        watched.push_back(pollfd{wake_.fd(), POLLIN, 0});
        std::optional<Clock::time_point> nearest;
        for (const Waiting& waiting : waiting_) {
            watched.push_back(pollfd{waiting.connection.fd(), POLLIN, 0});
            if (!nearest || waiting.deadline < *nearest) nearest = waiting.deadline;
        }
        const int ready = wake_.wait(watched, nearest, limits_.deadline);
        std::vector<UniqueFd> arrived;
        {
            std::lock_guard lock(arrivals_mutex_);
            if (stopping_) break;
            // A wait that a signal interrupted told nothing: the arrivals stay for the next.
            if (ready < 0) continue;
            arrived.swap(arrivals_);
            held_ = waiting_.size() + arrived.size();
        }
        // The connections in the order of `watched` after the wake entry; those that arrived
        // just now come after them.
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
        // Their deadlines start now: in the listening queue they waited for the gate, not it for them.
        for (UniqueFd& socket : arrived) {
            waiting_.push_back(Waiting{Connection(std::move(socket), limits_.wait_limit), Clock::now() + limits_.deadline});
        }
        count_held(waiting_.size());
    }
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
    // its body could lose the answer; it drains on the drainer's thread, not this one.
    drainer_->add(std::move(connection));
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
