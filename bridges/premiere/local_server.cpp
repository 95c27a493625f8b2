#include "bridges/premiere/local_server.hpp"

#include <system_error>

#include "base/json.hpp"
#include "base/net/http_message.hpp"

namespace premiere_local {

namespace {

Answer invalid_request() { return Answer{400, base::Json{{"error", "Invalid local request."}}}; }
Answer not_paired() { return Answer{401, base::Json{{"error", "Connect to Orvane again."}}}; }

bool holds_token(const std::optional<std::string>& bearer, LocalBridge& state) {
    if (!bearer) return false;
    const std::string offered = digest(*bearer);
    const std::optional<std::string> token = state.lock()->token;
    return token && same_digest(offered, *token);
}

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

bool needs_token(std::string_view method, std::string_view path) {
    const bool open = (method == "GET" && path == "/hello") || (path == "/pair" && (method == "POST" || method == "GET"));
    return !open;
}

Admission admit(std::string_view head, LocalBridge& state, std::string_view host) {
    const std::optional<RequestHead> parsed = parse_head(head, host);
    if (!parsed) return Admission{invalid_request()};
    if (needs_token(parsed->method, parsed->path)) {
        if (!holds_token(parsed->bearer, state)) return Admission{not_paired()};
    } else if (parsed->content_length > kOpenRouteBodyBytes) {
        return Admission{invalid_request()};
    }
    return Admission{std::nullopt, static_cast<std::size_t>(parsed->content_length)};
}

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

std::chrono::milliseconds serve(base::net::Connection& connection, const base::net::ReadOutcome& head,
                                LocalBridge& state, std::string_view host) {
    connection.set_deadline(base::net::Clock::now() + kConnectionDeadline);
    const std::optional<Request> request = read_request(connection, head, host);
    // Network reads and writes happen outside the lock, so a slow client never delays the
    // page's commands that take it.
    const Answer answer = request ? state.lock()->route(*request) : invalid_request();
    connection.write_all(response_bytes(answer));
    // Only the paired panel's connections wait for the client to close: whatever else is
    // served has arrived whole, and a client that never closes must not hold the thread.
    if (request && needs_token(request->method, request->path)) return base::net::kDrainTime;
    return std::chrono::milliseconds(0);
}

Server::Server(base::net::Listener listener, std::shared_ptr<LocalBridge> state)
    : state_(std::move(state)), port_(listener.port()), host_(served_host(port_)) {
    auto server = base::net::Server::start(
        std::move(listener), {kMaxHeadBytes, kHeadDeadline, kMostWaiting, kWaitLimit, kBodyDeadline},
        base::net::ServingPool{kServingThreads, kMostReady},
        {[this](const std::string& head) { return admit(head, *state_, host_).body; },
         [this](base::net::Connection& connection, base::net::ReadOutcome& head) { return leave_gate(connection, head); },
         [this](base::net::Connection& connection, base::net::ReadOutcome& head) {
             return serve(connection, head, *state_, host_);
         }});
    if (!server) throw std::system_error(std::make_error_code(std::errc::too_many_files_open), server.error());
    server_ = std::move(*server);
}

Server::~Server() { server_.reset(); }

bool Server::leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head) {
    // A request that did not come whole in time (silent, trickling, too large, gone), that
    // breaks a rule or that wants the token without carrying it is answered here, at once:
    // the short answer fits the socket's empty buffer, and no such client is waited for.
    // Only requests that came whole go to the serving threads.
    std::optional<Answer> answer;
    if (!head.complete()) {
        answer = invalid_request();
    } else {
        Admission admission = admit(head.bytes, *state_, host_);
        answer = std::move(admission.answer);
        // The token may have changed since the gate collected the body: a request whose
        // body was not collected is not served.
        if (!answer && connection.buffered() < admission.body) answer = not_paired();
    }
    if (answer) connection.write_all(response_bytes(*answer));
    return !answer;
}

}  // namespace premiere_local
