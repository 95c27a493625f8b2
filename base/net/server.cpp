#include "base/net/server.hpp"

#include <sys/socket.h>

#include <system_error>

#include "base/os_error.hpp"

namespace base::net {

Result<std::unique_ptr<Server>> Server::start(Listener listener, GateLimits limits, WorkerPolicy workers,
                                              ServerHandlers handlers) {
    PeerOwners owners = OV_TRY(PeerOwners::open(listener.fd()));
    std::unique_ptr<Server> server(new Server(std::move(listener), std::move(owners), workers, std::move(handlers)));
    Server* raw = server.get();
    // Should a thread fail to start, the server is destroyed with what did start.
    auto gate = HeadGate::start(
        limits,
        [raw](Connection& connection, ReadOutcome& head) {
            if (raw->handlers_.at_gate(connection, head)) raw->hand_off(Ready{std::move(connection), std::move(head)});
        },
        raw->handlers_.body_size);
    if (!gate) return error(gate.error());
    server->gate_ = std::move(*gate);
    try {
        if (const auto* pool = std::get_if<ServingPool>(&server->policy_)) {
            for (std::size_t i = 0; i < pool->threads; ++i) server->pool_.emplace_back([raw] { raw->pool_loop(); });
        }
        server->acceptor_ = std::thread([raw] { raw->accept_loop(); });
    } catch (const std::system_error& failure) {
        return error(os_error_text(failure.code()));
    }
    return server;
}

Server::Server(Listener listener, PeerOwners owners, WorkerPolicy workers, ServerHandlers handlers)
    : listener_(std::move(listener)), owners_(std::move(owners)), policy_(workers), handlers_(std::move(handlers)) {}

Server::~Server() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Connection* connection : serving_) connection->interrupt();
    }
    ready_changed_.notify_all();
    listener_.stop();
    if (gate_) gate_->stop();
    if (acceptor_.joinable()) acceptor_.join();
    gate_.reset();
    for (std::thread& thread : pool_) thread.join();
    workers_.stop();
    for (Ready& ready : ready_) ready.connection.close(std::chrono::milliseconds(0));
}

void Server::accept_loop() {
    while (gate_->wait_for_room()) {
        std::optional<UniqueFd> socket = listener_.accept();
        if (!socket) return;
        if (from_own_user(*socket)) gate_->admit(std::move(*socket));
    }
}

bool Server::from_own_user(UniqueFd& socket) {
    const Result<PeerOwner> owner = owners_.of(socket.get());
    if (owner && *owner == PeerOwner::OwnUser) return true;
    // Another user's connection is never served, and neither is one whose owner cannot be
    // told: a connection gone already, or one the system could not answer for.
    if (owner && *owner == PeerOwner::OtherUser) ++other_users_closed_;
    // Reset, not closed in order: a flood of refused connections then leaves no closed
    // connections waiting out their time here, which a later client reusing a port would meet.
    const linger at_once{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    socket.reset();
    return false;
}

void Server::hand_off(Ready ready) {
    std::unique_lock lock(mutex_);
    // A connection that finds no room, or no thread to serve it, is closed as the gate
    // closes what it keeps.
    const auto refuse = [&ready] { ready.connection.close(std::chrono::milliseconds(0)); };
    if (stopping_) return refuse();
    if (const auto* each = std::get_if<ThreadPerConnection>(&policy_)) {
        if (workers_.running() >= each->most) return refuse();
        // Shared, since the work must be copyable.
        auto owned = std::make_shared<Ready>(std::move(ready));
        try {
            if (!workers_.start([this, owned] { serve(*owned); })) owned->connection.close(std::chrono::milliseconds(0));
        } catch (const std::system_error&) {
            owned->connection.close(std::chrono::milliseconds(0));
        }
        return;
    }
    ready_.push_back(std::move(ready));
    if (ready_.size() > std::get<ServingPool>(policy_).most_ready) {
        ready_.front().connection.close(std::chrono::milliseconds(0));
        ready_.pop_front();
    }
    lock.unlock();
    ready_changed_.notify_one();
}

void Server::pool_loop() {
    for (;;) {
        std::unique_lock lock(mutex_);
        ready_changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_) return;
        Ready ready = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        serve(ready);
    }
}

void Server::serve(Ready& ready) {
    Connection& connection = ready.connection;
    {
        std::unique_lock lock(mutex_);
        if (stopping_) {
            lock.unlock();
            connection.close(std::chrono::milliseconds(0));
            return;
        }
        serving_.insert(&connection);
    }
    std::chrono::milliseconds drain = kDrainTime;
    try {
        drain = handlers_.serve(connection, ready.head);
    } catch (...) {
        // A fault in one request (memory exhausted, say) ends that connection only.
    }
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        serving_.erase(&connection);
        stopping = stopping_;
    }
    // Out of the set, the stop no longer touches this socket: closing it here cannot race
    // an interrupt.
    connection.close(stopping ? std::chrono::milliseconds(0) : drain);
}

}  // namespace base::net
