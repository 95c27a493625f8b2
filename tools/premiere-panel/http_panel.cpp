/*
 * Talks HTTP/1.1 to a server on the loopback address over plain blocking sockets. HttpPanel::call
 * builds the request text, sends it on a new connection through send_request, and has parse_answer
 * check and split the reply. The challenge is the one thing carried from call to call: after pair
 * succeeds, or set_challenge supplies one, later requests bear it in their Authorization header.
 * RawClient can also be used alone to send partial requests or break off a connection.
 */
#include "tools/premiere-panel/http_panel.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere_panel {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative timeout as a wait without end.
int milliseconds_left(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawClient::RawClient(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The descriptor is tested first, so connect is not tried when no socket could be made.
    if (!socket_ || ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("the panel could not connect to port " + std::to_string(port));
    }
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The kernel may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed connection into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The reading side stays open, so receive_all still works afterwards.
void RawClient::finish_sending() { ::shutdown(socket_.get(), SHUT_WR); }

std::string RawClient::receive_all(std::chrono::milliseconds wait) {
    // The deadline is set once, so a server that trickles bytes cannot extend the wait. A timeout,
    // an error and a close all return what has arrived so far, and the caller cannot tell them
    // apart.
    const auto until = Clock::now() + wait;
    std::string received;
    char chunk[16 * 1024];
    for (;;) {
        pollfd watched{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, milliseconds_left(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return received;
        const ssize_t count = ::recv(socket_.get(), chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return received;
        received.append(chunk, static_cast<std::size_t>(count));
    }
}

// Bytes that arrive meanwhile are read and dropped, so an answer that matters must be received
// first. A reset counts as closed, just like an orderly end.
bool RawClient::closed_within(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    char chunk[4096];
    for (;;) {
        pollfd watched{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, milliseconds_left(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t count = ::recv(socket_.get(), chunk, sizeof chunk, 0);
        if (count <= 0) return true;
    }
}

void RawClient::vanish() {
    // Lingering for zero seconds makes the close send a reset and discard unsent data, so the
    // option must be set before the socket is released.
    const linger reset{1, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket_.reset();
}

std::string send_request(std::uint16_t port, std::string_view request) {
    RawClient client(port);
    client.send(request);
    // Reading ends when the server closes; one that keeps the connection open costs the full
    // default wait.
    return client.receive_all();
}

std::optional<HttpAnswer> parse_answer(std::string_view bytes) {
    const std::size_t head_end = bytes.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return std::nullopt;
    HttpAnswer answer;
    // Keeping the last line's CRLF lets the loop below treat each line alike and end on an empty
    // head. For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "{}", head_end is 34, the head
    // has 36 bytes and the body starts at 38.
    std::string_view head = bytes.substr(0, head_end + 2);
    std::size_t line_end = head.find("\r\n");
    answer.status_line = std::string(head.substr(0, line_end));
    // Twelve characters are the nine of the prefix and a three-digit status.
    if (answer.status_line.rfind("HTTP/1.1 ", 0) != 0 || answer.status_line.size() < 12) return std::nullopt;
    answer.status = std::stoi(answer.status_line.substr(9, 3));
    head.remove_prefix(line_end + 2);
    std::optional<std::size_t> length;
    while (!head.empty()) {
        line_end = head.find("\r\n");
        const std::string_view line = head.substr(0, line_end);
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        answer.fields.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
        // The name must match in exactly this case; otherwise the length stays unset and the
        // answer is rejected below.
        if (answer.fields.back().first == "Content-Length") length = std::stoul(answer.fields.back().second);
        head.remove_prefix(line_end + 2);
    }
    answer.body = std::string(bytes.substr(head_end + 4));
    // Catches a body cut short by a timeout as well as surplus bytes after it.
    if (!length || *length != answer.body.size()) return std::nullopt;
    try {
        answer.json = base::Json::parse(answer.body);
    } catch (const base::Json::exception&) {
        answer.json = nullptr;
    }
    return answer;
}

HttpPanel::HttpPanel(std::uint16_t port) : port_(port) {}

std::string HttpPanel::request_bytes(std::string_view method, std::string_view path,
                                     const std::optional<base::Json>& body) const {
    // A JSON null passed as body is still sent, as "null"; an absent body gets neither content
    // header.
    const std::string content = body ? body->dump() : "";
    std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port_) + "\r\n";
    if (challenge_) request += "Authorization: Bearer " + *challenge_ + "\r\n";
    if (body) request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(content.size()) + "\r\n";
    return request + "\r\n" + content;
}

HttpAnswer HttpPanel::call(std::string_view method, std::string_view path, const std::optional<base::Json>& body) const {
    const std::string reply = send_request(port_, request_bytes(method, path, body));
    auto answer = parse_answer(reply);
    // Only a malformed reply throws; an HTTP error status comes back as a normal answer for the
    // caller to check.
    if (!answer) throw std::runtime_error("the bridge's answer is not well formed: " + reply);
    return *answer;
}

HttpAnswer HttpPanel::pair() {
    HttpAnswer answer = call("POST", "/pair", base::Json{{"transportProtocol", 1}});
    // A refused attempt leaves any earlier challenge in place.
    if (answer.status == 200) challenge_ = answer.json.at("challenge").get<std::string>();
    return answer;
}

HttpAnswer HttpPanel::beat(std::uint64_t updated_at) const {
    return put("panel.json", base::Json{{"protocol", 1},
                                        {"updatedAt", updated_at},
                                        {"panelVersion", kPanelVersion},
                                        {"premiereVersion", kPremiereVersion}});
}

}  // namespace premiere_panel
