#include "bridges/premiere/local_server.hpp"

#include <system_error>

#include "base/json.hpp"
#include "base/net/http_message.hpp"

namespace premiere_local {

namespace {

Answer invalid_request() { return Answer{400, base::Json{{"error", "Invalid local request."}}}; }

std::optional<Request> read_request(base::net::Connection& connection, const base::net::ReadOutcome& head,
                                    std::string_view host) {
    if (!head.complete()) return std::nullopt;
    std::optional<RequestHead> parsed = parse_head(head.bytes, host);
    if (!parsed) return std::nullopt;
    const base::net::ReadOutcome body = connection.read_exact(parsed->content_length);
    if (!body.complete()) return std::nullopt;
    std::optional<base::Json> value = parse_body(body.bytes);
    if (!value) return std::nullopt;
    return Request{std::move(parsed->method), std::move(parsed->path), std::move(parsed->bearer), std::move(*value)};
}

}  // namespace

std::string served_host(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

std::string response_bytes(const Answer& answer) {
    const std::string body = base::dump_compact(answer.body);
    return base::net::response_head(answer.status, "Response",
                                    {{"Content-Type", "application/json"},
                                     {"Cache-Control", "no-store"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Connection", "close"},
                                     {"Content-Length", std::to_string(body.size())}}) +
           body;
}

void serve(base::net::Connection& connection, const base::net::ReadOutcome& head, LocalBridge& state,
           std::string_view host) {
    connection.set_deadline(base::net::Clock::now() + kConnectionDeadline);
    const std::optional<Request> request = read_request(connection, head, host);
    // Network reads and writes happen outside the lock, so a slow client never delays the
    // page's commands that take it.
    const Answer answer = request ? state.lock()->route(*request) : invalid_request();
    connection.write_all(response_bytes(answer));
    connection.close();
}

Server::Server(base::net::Listener listener, std::shared_ptr<LocalBridge> state)
    : listener_(std::move(listener)), state_(std::move(state)), port_(listener_.port()), host_(served_host(port_)) {
    auto gate = base::net::HeadGate::start(
        {kMaxHeadBytes, kHeadDeadline, kMostWaiting, kWaitLimit},
        [this](base::net::Connection& connection, base::net::ReadOutcome& head) { leave_gate(connection, head); });
    if (!gate) throw std::system_error(std::make_error_code(std::errc::too_many_files_open), gate.error());
    gate_ = std::move(*gate);
    for (std::size_t i = 0; i < kServingThreads; ++i) servers_.emplace_back([this] { serving_loop(); });
    acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() {
    listener_.stop();
    if (acceptor_.joinable()) acceptor_.join();
    gate_.reset();
    {
        std::lock_guard lock(ready_mutex_);
        stopping_ = true;
        for (base::net::Connection* connection : serving_) connection->interrupt();
    }
    ready_changed_.notify_all();
    for (std::thread& server : servers_) server.join();
    for (Ready& ready : ready_) ready.connection.close(std::chrono::milliseconds(0));
}

void Server::accept_loop() {
    while (std::optional<base::UniqueFd> socket = listener_.accept()) gate_->admit(std::move(*socket));
}

void Server::leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head) {
    // A client whose head did not come in time (silent, trickling, gone) is answered here:
    // the short answer fits the socket's empty buffer, and it has nothing unread that a
    // close could turn into a reset. Heads that came, and heads over the limit, whose
    // unread rest must be drained, go to the serving threads.
    if (head.end != base::net::ReadEnd::Complete && head.end != base::net::ReadEnd::TooLarge) {
        connection.write_all(response_bytes(invalid_request()));
        return;
    }
    {
        std::lock_guard lock(ready_mutex_);
        if (stopping_) return;
        ready_.push_back(Ready{std::move(connection), std::move(head)});
        if (ready_.size() > kMostReady) {
            ready_.front().connection.close(std::chrono::milliseconds(0));
            ready_.pop_front();
        }
    }
    ready_changed_.notify_one();
}

void Server::serving_loop() {
    for (;;) {
        std::unique_lock lock(ready_mutex_);
        ready_changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_) return;
        Ready ready = std::move(ready_.front());
        ready_.pop_front();
        serving_.push_back(&ready.connection);
        lock.unlock();
        try {
            serve(ready.connection, ready.head, *state_, host_);
        } catch (...) {
            // A fault in one request (memory exhausted, say) ends that connection only; the
            // state's lock was released as the exception left the route.
            ready.connection.close();
        }
        lock.lock();
        std::erase(serving_, &ready.connection);
    }
}

}  // namespace premiere_local
