#include "bridges/premiere/local_server.hpp"

#include "base/json.hpp"
#include "base/net/http_message.hpp"

namespace premiere_local {

namespace {

Answer invalid_request() { return Answer{400, base::Json{{"error", "Invalid local request."}}}; }

std::optional<Request> read_request(base::net::Connection& connection, std::string_view host) {
    const base::net::ReadOutcome head = connection.read_head(kMaxHeadBytes);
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

void serve(base::net::Connection& connection, LocalBridge& state, std::string_view host) {
    connection.set_deadline(base::net::Clock::now() + kConnectionDeadline);
    const std::optional<Request> request = read_request(connection, host);
    // Network reads and writes happen outside the lock, so a slow client never delays the
    // page's commands that take it.
    const Answer answer = request ? state.lock()->route(*request) : invalid_request();
    connection.write_all(response_bytes(answer));
    connection.close();
}

Server::Server(base::net::Listener listener, std::shared_ptr<LocalBridge> state)
    : listener_(std::move(listener)), state_(std::move(state)), port_(listener_.port()) {
    thread_ = std::thread([this] { accept_loop(); });
}

Server::~Server() {
    listener_.stop();
    {
        std::lock_guard lock(serving_mutex_);
        stopping_ = true;
        if (serving_ != nullptr) serving_->interrupt();
    }
    if (thread_.joinable()) thread_.join();
}

void Server::accept_loop() {
    const std::string host = served_host(port_);
    while (std::optional<base::UniqueFd> socket = listener_.accept()) {
        base::net::Connection connection(std::move(*socket), kWaitLimit);
        {
            std::lock_guard lock(serving_mutex_);
            if (stopping_) return;
            serving_ = &connection;
        }
        try {
            serve(connection, *state_, host);
        } catch (...) {
            // A fault in one request (memory exhausted, say) ends that connection only; the
            // state's lock was released as the exception left the route.
            connection.close();
        }
        std::lock_guard lock(serving_mutex_);
        serving_ = nullptr;
    }
}

}  // namespace premiere_local
