#pragma once
// The Premiere panel's side of the local HTTP bridge, following the client sequence the
// application expects: the greeting, a pairing request whose code the user compares, polls
// of the pairing state with the challenge as bearer secret, then the bridge folder's files.
// Beneath it a raw socket client, for requests written byte by byte.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/json.hpp"

namespace premiere_panel {

/** A connection to 127.0.0.1:`port` that sends and receives raw bytes. */
class RawClient {
public:
    explicit RawClient(std::uint16_t port);

    /** Sends every byte; false once the server has gone. */
    bool send(std::string_view bytes);
    /** Ends the sending side, as a client does after its request. */
    void finish_sending();
    /** Everything the server sends until it closes, or until `wait` has passed. */
    std::string receive_all(std::chrono::milliseconds wait = std::chrono::seconds(15));
    /** Whether the server has closed its side (a read returns the end) within `wait`. */
    bool closed_within(std::chrono::milliseconds wait);
    /** Goes away at once, with unread answer bytes and a reset. */
    void vanish();
    /** The socket, for a client that watches many connections at once. */
    int fd() const { return socket_.get(); }

private:
    base::UniqueFd socket_;
};

/** Sends `request` on a fresh connection and returns the whole answer. */
std::string send_request(std::uint16_t port, std::string_view request);

struct HttpAnswer {
    int status = 0;
    std::string status_line;
    std::vector<std::pair<std::string, std::string>> fields;  // in the order sent
    std::string body;
    base::Json json;  // the body parsed, null when it is not JSON
};

/** Splits an answer; nothing when it is not one HTTP/1.1 answer whose body has exactly its Content-Length. */
std::optional<HttpAnswer> parse_answer(std::string_view bytes);

class HttpPanel {
public:
    explicit HttpPanel(std::uint16_t port);

    /** The request as the panel writes it: Host, then Authorization once it has a challenge. */
    std::string request_bytes(std::string_view method, std::string_view path,
                              const std::optional<base::Json>& body = std::nullopt) const;

    HttpAnswer call(std::string_view method, std::string_view path,
                    const std::optional<base::Json>& body = std::nullopt) const;

    HttpAnswer hello() const { return call("GET", "/hello"); }
    /** Asks to pair; keeps the challenge as the bearer secret from now on. */
    HttpAnswer pair();
    HttpAnswer pair_state() const { return call("GET", "/pair"); }
    HttpAnswer list() const { return call("GET", "/files"); }
    HttpAnswer get(const std::string& name) const { return call("GET", "/files/" + name); }
    HttpAnswer put(const std::string& name, const base::Json& content) const {
        return call("PUT", "/files/" + name, content);
    }
    HttpAnswer disconnect() const { return call("POST", "/disconnect"); }

    /** The heartbeat, a clip request and a receipt, as the panel sends them over HTTP. */
    HttpAnswer beat(std::uint64_t updated_at) const;

    const std::optional<std::string>& challenge() const { return challenge_; }
    void set_challenge(std::optional<std::string> challenge) { challenge_ = std::move(challenge); }

private:
    std::uint16_t port_;
    std::optional<std::string> challenge_;
};

}  // namespace premiere_panel
