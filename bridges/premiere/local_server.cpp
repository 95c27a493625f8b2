#include "bridges/premiere/local_server.hpp"

#include "base/json.hpp"
#include "base/net/http_message.hpp"

namespace premiere_local {

namespace {

Answer invalid_request() { return Answer{400, base::Json{{"error", "Invalid local request."}}}; }
Answer not_paired() { return Answer{401, base::Json{{"error", "Connect to Orvane again."}}}; }

// The request whose head and body have come whole (the body waits in the connection);
// nothing when it breaks a rule.
std::optional<Request> read_request(base::net::Connection& connection, const base::net::ReadOutcome& head,
                                    std::string_view host) {
    if (!head.complete()) return std::nullopt;
    std::optional<RequestHead> parsed = parse_head(head.bytes, host);
    if (!parsed || connection.buffered() < parsed->content_length) return std::nullopt;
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
    const auto body = static_cast<std::size_t>(parsed->content_length);
    if (!needs_token(parsed->method, parsed->path)) {
        if (body > kOpenRouteBodyBytes) return Admission{invalid_request()};
        return Admission{std::nullopt, body, false};
    }
    if (!state.holds_token(parsed->bearer)) return Admission{not_paired()};
    return Admission{std::nullopt, body, true};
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
    // Network reads and writes happen outside every lock, so a slow client never delays the
    // page's commands.
    const Answer answer = request ? state.answer(*request) : invalid_request();
    connection.write_all(response_bytes(answer));
    // Only the paired panel's requests are served here: their connections may drain.
    return base::net::kDrainTime;
}

base::Result<std::unique_ptr<LocalServer>> LocalServer::start(base::net::Listener listener,
                                                             std::shared_ptr<LocalBridge> state) {
    std::unique_ptr<LocalServer> server(new LocalServer(listener.port(), std::move(state)));
    LocalServer* raw = server.get();
    auto serving = base::net::Server::start(
        std::move(listener),
        // An answer at the gate drains for as long as a body may take to come, and as many
        // bytes as the largest request has.
        {kMaxHeadBytes, kHeadDeadline, kMostWaiting, kWaitLimit, kBodyDeadline, base::net::kDrainTime, kBodyDeadline,
         kMaxHeadBytes + kMaxBodyBytes, kMostWaiting},
        base::net::ServingPool{kServingThreads, kMostReady},
        {.body_size = [raw](const std::string& head) { return admit(head, *raw->state_, raw->host_).body; },
         .at_gate =
             [raw](base::net::Connection& connection, base::net::ReadOutcome& head) {
                 return raw->leave_gate(connection, head);
             },
         .serve =
             [raw](base::net::Connection& connection, base::net::ReadOutcome& head) {
                 return serve(connection, head, *raw->state_, raw->host_);
             }});
    if (!serving) return base::error(serving.error());
    server->server_ = std::move(*serving);
    return server;
}

LocalServer::LocalServer(std::uint16_t port, std::shared_ptr<LocalBridge> state)
    : state_(std::move(state)), port_(port), host_(served_host(port_)) {}

LocalServer::~LocalServer() { server_.reset(); }

bool LocalServer::leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head) {
    // A request that did not come whole in time (silent, trickling, too large, gone), that
    // breaks a rule or that wants the token without carrying it is answered here, at once,
    // and so are the greeting and the pairing routes, which need no file work: the short
    // answer fits the socket's empty buffer, and no such client is waited for. Only the
    // paired panel's whole requests go to the serving threads, so no other client takes
    // their place in the queue.
    std::optional<Answer> answer;
    if (!head.complete()) {
        answer = invalid_request();
    } else {
        Admission admission = admit(head.bytes, *state_, host_);
        answer = std::move(admission.answer);
        if (!answer && admission.shows_token) {
            // The token may have changed since the gate collected the body: a request whose
            // body was not collected is not served.
            if (connection.buffered() >= admission.body) return true;
            answer = not_paired();
        } else if (!answer) {
            const std::optional<Request> request = read_request(connection, head, host_);
            answer = request ? state_->answer(*request) : invalid_request();
        }
    }
    connection.write_all(response_bytes(*answer));
    return false;
}

}  // namespace premiere_local
