/*
 * Runs real servers on loopback and speaks to them through raw sockets, so the checks see the
 * reply as it is sent. The fixture starts one server per test beside a file of 1000 known bytes,
 * an empty file and a FIFO; request builds the text, exchange sends it and reads to the end of the
 * stream, and parse splits the reply. As exchange waits for the server to close, its requests must
 * ask for that or be refused, or it runs into its timeout. Further tests start their own servers
 * to check stopping and access by a second local user.
 */
#include "shell/media_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.hpp"
#include "tests/support/test_users.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

struct Response {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A connected loopback socket to `port`, or -1.
int connect_to(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // This succeeds once the kernel has queued the connection, so a valid socket does not yet mean
    // that the server has looked at it.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Sends raw request text and reads until the server closes; a server that hangs fails the
// read after five seconds instead of blocking the test.
std::string exchange(std::uint16_t port, const std::string& request) {
    const int socket = connect_to(port);
    // parse turns the empty text into no response, so a failed connection fails the caller's
    // assertion.
    if (socket < 0) return {};
    timeval timeout{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        // The end of the stream, a timeout and a reset all stop the loop and keep what came so
        // far; parse then decides whether it holds a whole head.
        if (count <= 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(socket);
    return received;
}

// Expects a well-formed reply: each header line needs a colon followed by one space, and a
// repeated name keeps its last value.
std::optional<Response> parse(const std::string& raw) {
    const auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) return std::nullopt;
    Response response;
    // The status follows the nine characters of "HTTP/1.1 ".
    response.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    // The last header's line ends at head_end itself, so the next start lies two past it and the
    // loop stops.
    while (at < head_end) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        response.headers[lower(line.substr(0, colon))] = line.substr(colon + 2);
        at = end + 2;
    }
    response.body = raw.substr(head_end + 4);
    return response;
}

class MediaServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = MediaServer::start();
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs with a null
        // server_.
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        host_ = "127.0.0.1:" + std::to_string(server_->port());
        // The letters repeat every 26 bytes, so a slice taken one byte off does not match: byte
        // 600 is 'a' + 2, which is "c".
        for (int i = 0; i < 1000; ++i) content_ += static_cast<char>('a' + i % 26);
        // The space and the "#" would break a request line or cut the path if sent plainly, so
        // each request for this file tests the encoding as well.
        write_file(folder_ / "take one #1.wav", content_);
        write_file(folder_ / "empty.wav", "");
        // Nothing opens this FIFO for writing, so a blocking open for reading would hang.
        ASSERT_EQ(::mkfifo((folder_ / "pipe.wav").c_str(), 0600), 0);
    }

    // The path part of a file's address, as the page would request it.
    std::string target_of(const fs::path& path) const {
        const std::string address = server_->address_of(path);
        return address.substr(address.find('/', std::string("http://").size()));
    }

    // Each line in `extra` must bring its own line end, as it is placed between two other headers.
    // An empty host stands for the server's own.
    std::optional<Response> request(const std::string& method, const std::string& target, const std::string& extra = "",
                                    const std::string& host = "") const {
        return parse(exchange(server_->port(), method + " " + target + " HTTP/1.1\r\nHost: " +
                                                   (host.empty() ? host_ : host) + "\r\n" + extra +
                                                   "Connection: close\r\n\r\n"));
    }

    // Declared before the server, so the server is destroyed first and the folder outlives it.
    TempFolder folder_;
    std::unique_ptr<MediaServer> server_;
    std::string host_;
    std::string content_;
};

TEST_F(MediaServerTest, AnswersByteRangesOfARegularFile) {
    const std::string file = target_of(folder_ / "take one #1.wav");
    // `first` and `length` describe the body that must arrive, so HEAD has length 0 even where the
    // reply declares more.
    struct Case {
        const char* name;
        std::string method;
        std::string range;  // empty: no Range header
        int status;
        std::string content_range;
        std::size_t first;
        std::size_t length;
    };
    const Case cases[] = {
        {"no range: the whole file", "GET", "", 200, "", 0, 1000},
        {"bytes=0-", "GET", "bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=N-", "GET", "bytes=600-", 206, "bytes 600-999/1000", 600, 400},
        {"bytes=N-M", "GET", "bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
        {"an end past the file is cut to the file", "GET", "bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-N: the last N bytes", "GET", "bytes=-100", 206, "bytes 900-999/1000", 900, 100},
        {"a suffix longer than the file", "GET", "bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"a start at the end is unsatisfiable", "GET", "bytes=1000-", 416, "bytes */1000", 0, 0},
        {"a start past the end is unsatisfiable", "GET", "bytes=4000-4100", 416, "bytes */1000", 0, 0},
        {"an empty suffix is unsatisfiable", "GET", "bytes=-0", 416, "bytes */1000", 0, 0},
        {"a reversed range is ignored", "GET", "bytes=20-10", 200, "", 0, 1000},
        {"several ranges give the whole file", "GET", "bytes=0-1,5-6", 200, "", 0, 1000},
        {"another unit is ignored", "GET", "items=0-1", 200, "", 0, 1000},
        {"HEAD tells the size and sends no body", "HEAD", "", 200, "", 0, 0},
        {"HEAD of a range", "HEAD", "bytes=100-", 206, "bytes 100-999/1000", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = request(c.method, file, c.range.empty() ? "" : "Range: " + c.range + "\r\n");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // This holds for 416 too, since answer adds the field to that refusal.
        EXPECT_EQ(response->headers["accept-ranges"], "bytes");
        if (c.content_range.empty()) {
            EXPECT_EQ(response->headers.count("content-range"), 0u);
        } else {
            EXPECT_EQ(response->headers["content-range"], c.content_range);
        }
        // A refusal has no body and names no content type, so the checks below do not apply to it.
        if (c.status == 416) continue;
        EXPECT_EQ(response->headers["content-type"], "audio/wav");
        // HEAD must declare what a GET would send: 1000 for the whole file and 900 for bytes 100
        // to 999.
        const std::size_t declared = c.method == "HEAD" && c.status == 206 ? 900 : c.method == "HEAD" ? 1000 : c.length;
        EXPECT_EQ(response->headers["content-length"], std::to_string(declared));
        EXPECT_EQ(response->body, content_.substr(c.first, c.length));
    }
}

TEST_F(MediaServerTest, RefusesWhatIsNotARegularFileOrNotAskedProperly) {
    const std::string file = target_of(folder_ / "take one #1.wav");
    // The search from 1 skips the leading slash and finds the one after the token, so the token
    // alone is exchanged and the file stays the same.
    const std::string wrong_token = "/00000000000000000000000000000000" + file.substr(file.find('/', 1));
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        std::string host;
        int status;
    };
    // A wrong token, a folder and a missing file share 404, so the status does not tell which it
    // was. The two bad escapes get 400 because percent_decode or the NUL check refuses them before
    // a file is opened.
    const Case cases[] = {
        {"a wrong token", "GET", wrong_token, "", 404},
        {"no token at all", "GET", percent_encode_path((folder_ / "take one #1.wav").native()), "", 404},
        {"a FIFO answers at once and never waits for a writer", "GET", target_of(folder_ / "pipe.wav"), "", 404},
        {"a folder", "GET", target_of(folder_.path()), "", 404},
        {"a missing file", "GET", target_of(folder_ / "missing.wav"), "", 404},
        {"another method", "POST", file, "", 405},
        {"another host name", "GET", file, "attacker.example:" + std::to_string(server_->port()), 421},
        {"localhost by name", "GET", file, "localhost:" + std::to_string(server_->port()), 421},
        {"an encoded NUL", "GET", file + "%00.txt", "", 400},
        {"a broken escape", "GET", file + "%G1", "", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = request(c.method, c.target, "", c.host);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_TRUE(response->body.empty());
    }
    // Asked once more because the loop keeps no response, and the Allow header needs a look of its
    // own.
    auto post = request("POST", file);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->headers["allow"], "GET, HEAD");
}

TEST_F(MediaServerTest, AnEmptyFileHasNoSatisfiableRange) {
    const std::string file = target_of(folder_ / "empty.wav");
    auto whole = request("GET", file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->headers["content-length"], "0");
    // The range starts at 0 and the size is 0, so first >= size makes it unsatisfiable; with a
    // single byte in the file it would be served.
    auto ranged = request("GET", file, "Range: bytes=0-\r\n");
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 416);
    EXPECT_EQ(ranged->headers["content-range"], "bytes */0");
}

TEST_F(MediaServerTest, KeepsAConnectionForSeveralRequests) {
    const std::string file = target_of(folder_ / "take one #1.wav");
    // Without a Connection header HTTP/1.1 keeps the connection open; the second request asks for
    // the close that lets exchange finish.
    const std::string first = "GET " + file + " HTTP/1.1\r\nHost: " + host_ + "\r\nRange: bytes=0-1\r\n\r\n";
    const std::string second = "GET " + file + " HTTP/1.1\r\nHost: " + host_ + "\r\nRange: bytes=-2\r\nConnection: close\r\n\r\n";
    // Both requests leave in one send, so the second may reach the server together with the first
    // and must not be lost while that one is answered.
    const std::string raw = exchange(server_->port(), first + second);
    // Starting at 1 skips the first reply's own status line. The bodies hold lower-case letters,
    // so the text cannot occur in them.
    const auto split = raw.find("HTTP/1.1", 1);
    ASSERT_NE(split, std::string::npos) << raw;
    auto one = parse(raw.substr(0, split));
    auto two = parse(raw.substr(split));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->body, content_.substr(0, 2));
    // The last two of 1000 bytes are 998 and 999.
    EXPECT_EQ(two->body, content_.substr(998, 2));
}

TEST_F(MediaServerTest, LimitsTheRequestHeadToSixteenKilobytesExactly) {
    const std::string start = "GET " + target_of(folder_ / "take one #1.wav") + " HTTP/1.1\r\nHost: " + host_ +
                              "\r\nConnection: close\r\nX-Pad: ";
    // The 4 leaves room for the two line ends that close the head, so the whole text has exactly
    // `size` bytes.
    const auto head_of_size = [&](std::size_t size) { return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n"; };
    // The limit itself is allowed: 16384 bytes are served and 16385 are refused.
    auto exact = parse(exchange(server_->port(), head_of_size(16 * 1024)));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->status, 200);
    auto over = parse(exchange(server_->port(), head_of_size(16 * 1024 + 1)));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 431);
}

// Whether the server ends the connection (or resets it) within `seconds`.
bool server_ends(int socket, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char byte;
    for (;;) {
        // Bytes that arrive are read and dropped, as only the end counts; each of them starts the
        // timeout anew.
        const ssize_t count = ::recv(socket, &byte, 1, 0);
        if (count == 0) return true;
        if (count < 0) return errno == ECONNRESET;  // EAGAIN: still open when the time ran out
    }
}

// Any local process can connect without the token. Connections that send nothing, or trickle
// a request a byte at a time, wait at the gate without taking a serving slot, so the page's
// own requests are served meanwhile; each of them is dropped once its head is overdue.
TEST_F(MediaServerTest, ServesThePageWhileIdleAndTricklingClientsAreConnected) {
    struct Hostile {
        const char* name;
        int count;
        bool trickles;
    };
    // Together 104 connections: more than the 32 serving slots, so the page would get none if they
    // took slots, but fewer than the 256 that may wait at the gate.
    const Hostile hostile[] = {{"idle", 64, false}, {"trickling", 40, true}};
    std::vector<int> idle;
    std::vector<int> trickling;
    for (const Hostile& kind : hostile) {
        for (int i = 0; i < kind.count; ++i) {
            const int socket = connect_to(server_->port());
            ASSERT_GE(socket, 0) << kind.name << " client " << i;
            (kind.trickles ? trickling : idle).push_back(socket);
        }
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        // No blank line ends this text, so the head never becomes complete. One byte every 100 ms
        // makes its 4000 and more bytes last over 400 seconds, far beyond the deadline, and it
        // stays below the 16 KiB limit that would bring a 431.
        const std::string request = "GET /" + std::string(40, 'x') + " HTTP/1.1\r\nX-Pad: " + std::string(4000, 'p');
        for (std::size_t at = 0; !done && at < request.size(); ++at) {
            // A send to a dropped connection must return an error and not raise SIGPIPE, which
            // would end the test process; a full socket must not hold up the others.
            for (int socket : trickling) ::send(socket, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("page request " + std::to_string(round));
        auto response = request("GET", target_of(folder_ / "take one #1.wav"));
        ASSERT_TRUE(response) << "the page's request was not answered";
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, content_);
    }
    // Well past the head deadline of a few seconds; the clients are dropped, not answered.
    EXPECT_TRUE(server_ends(idle.front(), 20)) << "an idle client kept its connection";
    EXPECT_TRUE(server_ends(trickling.front(), 20)) << "a trickling client kept its connection";
    done = true;
    // The thread is joined before the sockets close, or it could write to a descriptor number that
    // has been given out again.
    trickler.join();
    for (int socket : idle) ::close(socket);
    for (int socket : trickling) ::close(socket);
}

TEST(MediaAddress, EncodesEverythingButUnreservedCharactersAndSlashes) {
    EXPECT_EQ(percent_encode_path("/home/ed/Take #2 (final)?.mov"), "/home/ed/Take%20%232%20%28final%29%3F.mov");
    // The accented letter is two bytes in UTF-8 and becomes two escapes. The percent sign becomes
    // "%25", since a bare one would be read as the start of an escape.
    EXPECT_EQ(percent_encode_path("/caf\xC3\xA9/100%.wav"), "/caf%C3%A9/100%25.wav");
}

TEST(MediaServer, StopsWhileAClientHoldsAConnectionOpen) {
    auto started = MediaServer::start();
    ASSERT_TRUE(started);
    std::unique_ptr<MediaServer> server = std::move(*started);
    const int socket = connect_to(server->port());
    ASSERT_GE(socket, 0);
    ::send(socket, "GET /", 5, MSG_NOSIGNAL);  // a request that never ends
    server.reset();                            // must not wait for the client's deadline
    ::close(socket);
}

// Stopping right after the gate has answered a connection: the stop's wake must not be taken
// for an arrival's, or the gate waits for ever and the server never finishes stopping.
TEST(MediaServer, StopsRightAfterTheGateAnswered) {
    // Whether the stop meets the gate at the critical moment depends on thread timing, so a single
    // round would prove little.
    for (int round = 0; round < 300; ++round) {
        auto started = MediaServer::start();
        ASSERT_TRUE(started);
        std::unique_ptr<MediaServer> server = std::move(*started);
        // The target shows no token, so the gate refuses it itself and no serving slot is taken;
        // exchange returns when the connection closes, and the stop follows directly.
        const std::string answer = exchange(server->port(), "GET /elsewhere HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_FALSE(answer.empty()) << "round " << round;
        server.reset();
    }
}

// The page's media requests come from the user who runs Orvane. Another local user who
// learns an address is closed before a byte of its request is read, while the user's own
// request for the same file is served. Two real users, each in a process of its own: only
// root can play both, so scripts/test runs this in its root run.
TEST(MediaServerCrossUser, AnotherUsersRequestIsClosedUnreadWhileTheUsersOwnIsServed) {
    using namespace std::chrono_literals;
    auto owner = testing_support::test_user(testing_support::kOwnerUser);
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    ASSERT_TRUE(owner) << owner.error();
    ASSERT_TRUE(peer) << peer.error();
    testing_support::SharedTempFolder shared;
    const fs::path folder = shared.folder_for(*owner, "owner");
    const std::string sound = "the take's sound";
    testing_support::Channel where;  // the user tells the other user its port and the file's target
    testing_support::Channel tried;  // the other user tells the user it has tried
    const auto request_for = [](std::uint16_t port, const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    };

    // Each role reports through the text it returns, where empty means success, because a failed
    // gtest check in a process of its own would not reach this one.
    testing_support::RoleAs user(*owner, [&]() -> std::string {
        write_file(folder / "take.wav", sound);
        auto started = MediaServer::start();
        if (!started) return started.error();
        const MediaServer& server = **started;
        const std::string address = server.address_of(folder / "take.wav");
        const std::string target = address.substr(address.find('/', std::string("http://").size()));
        where.send(std::to_string(server.port()) + " " + target);
        // The server must stay up until the other user has tried. The user's own request
        // afterwards shows that it still serves, so the closing was not just a dead server.
        if (!tried.receive(20s)) return "the other user never tried";
        const auto own = parse(exchange(server.port(), request_for(server.port(), target)));
        if (!own || own->status != 200 || own->body != sound) return "the user's own request was not served";
        return "";
    });
    testing_support::RoleAs other(*peer, [&]() -> std::string {
        const auto line = where.receive(20s);
        if (!line) return "the user never said where its server is";
        const auto port = static_cast<std::uint16_t>(std::stoi(line->substr(0, line->find(' '))));
        // The request is complete and carries the right host and token, so no other check of the
        // server would refuse it.
        const std::string request = request_for(port, line->substr(line->find(' ') + 1));
        const int socket = connect_to(port);
        if (socket < 0) return "could not connect";
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
        std::string findings;
        pollfd watched{socket, POLLIN, 0};
        char byte = 0;
        // A closed connection makes the socket readable too, so recv decides: more than 0 is an
        // answer, while 0 or an error is the closing that is wanted.
        if (::poll(&watched, 1, 5000) <= 0) findings = "another user's connection was left open";
        else if (::recv(socket, &byte, 1, 0) > 0) findings = "another user's request was answered";
        ::close(socket);
        // Sent after a bad finding too, so the user's role goes on without waiting out its 20
        // seconds.
        tried.send("tried");
        return findings;
    });
    EXPECT_EQ(other.finish(), "");
    EXPECT_EQ(user.finish(), "");
}

}  // namespace
}  // namespace shell
