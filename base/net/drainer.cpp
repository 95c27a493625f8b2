/*
 * Moves answered connections from the calling threads to one draining thread. add queues each in
 * arrivals_ under the mutex and signals wake_; run swaps that queue out, watches its own draining_
 * list together with the wake, and closes a connection once its client is done or its time or
 * budget is used up. draining_ needs no lock, as only run touches it. stopping_ is never cleared,
 * so a stopped Drainer stays stopped.
 */
#include "base/net/drainer.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "base/os_error.hpp"

namespace base::net {

Result<std::unique_ptr<Drainer>> Drainer::start(DrainLimits limits) {
    Wake wake = OV_TRY(Wake::open());
    try {
        return std::unique_ptr<Drainer>(new Drainer(limits, std::move(wake)));
    } catch (const std::system_error& failure) {
        return error(os_error_text(failure.code()));
    }
}

Drainer::Drainer(DrainLimits limits, Wake wake) : limits_(limits), wake_(std::move(wake)) {
    // Started in the body, once the other members exist, because run uses them straight away.
    thread_ = std::thread([this] { run(); });
}

Drainer::~Drainer() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void Drainer::stop() {
    {
        std::lock_guard lock(arrivals_mutex_);
        // Set before the signal, so that the thread it wakes finds the flag.
        stopping_ = true;
    }
    wake_.signal();
}

void Drainer::add(Connection connection) {
    connection.end_writing();
    const auto now = Clock::now();
    Draining draining{std::move(connection), now + limits_.time, now + limits_.pause, limits_.bytes};
    // What is refused here is closed once the lock is released, as it goes out of scope.
    std::optional<Draining> refused;
    {
        std::lock_guard lock(arrivals_mutex_);
        if (stopping_) {
            refused = std::move(draining);
            return;
        }
        arrivals_.push_back(std::move(draining));
        // The draining thread keeps the bound among those it watches; arrivals beyond it,
        // while the thread is behind, would be closed there anyway, the oldest first.
        if (arrivals_.size() > limits_.most) {
            refused = std::move(arrivals_.front());
            arrivals_.pop_front();
        }
    }
    wake_.signal();
}

void Drainer::run() {
    std::vector<pollfd> watched;
    while (true) {
        watched.clear();
        watched.push_back(pollfd{wake_.fd(), POLLIN, 0});
        std::optional<Clock::time_point> nearest;
        for (const Draining& draining : draining_) {
            watched.push_back(pollfd{draining.connection.fd(), POLLIN, 0});
            if (!nearest || draining.ends() < *nearest) nearest = draining.ends();
        }
        const int ready = wake_.wait(watched, nearest, limits_.time);
        std::deque<Draining> arrived;
        {
            std::lock_guard lock(arrivals_mutex_);
            if (stopping_) break;
            if (ready < 0) continue;  // a wait that a signal interrupted told nothing
            arrived.swap(arrivals_);
        }
        std::size_t index = 1;  // the connections in the order of `watched`, after the wake
        const auto now = Clock::now();
        // The index advances whether a connection is erased or kept, since `watched` still holds
        // an entry for each one polled in this round.
        for (auto it = draining_.begin(); it != draining_.end(); ++index) {
            bool over = false;
            if (ready > 0 && watched[index].revents != 0) {
                over = it->connection.drop_arrived(it->budget);
                // Only the pause is renewed; the deadline stays. With a pause of 100 ms and a time
                // of 10 s, a client sending every 50 ms is still closed at 10 s.
                it->pause_ends = now + limits_.pause;
            }
            if (over || it->ends() <= now) {
                it->connection.close(std::chrono::milliseconds(0));
                it = draining_.erase(it);
            } else {
                ++it;
            }
        }
        // Added only after the loop: they have no entry in `watched` yet, and the index would run
        // past its end.
        for (Draining& draining : arrived) draining_.push_back(std::move(draining));
        while (draining_.size() > limits_.most) {
            draining_.front().connection.close(std::chrono::milliseconds(0));
            draining_.pop_front();
        }
    }
    for (Draining& draining : draining_) draining.connection.close(std::chrono::milliseconds(0));
    draining_.clear();
    // add refuses connections once stopping_ is set, so nothing can join the queue after this last
    // clearing.
    std::lock_guard lock(arrivals_mutex_);
    arrivals_.clear();
}

}  // namespace base::net
