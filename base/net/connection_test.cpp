#include "base/net/connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/net/listener.hpp"
#include "tests/support/descriptors_used_up.hpp"

namespace base::net {
namespace {

using namespace std::chrono_literals;

// `receive_buffer`: a small one makes the client's side fill up, so what the server sends
// stays in the server's send queue until the client reads.
UniqueFd connect_to(std::uint16_t port, std::optional<int> receive_buffer = std::nullopt) {
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (receive_buffer) ::setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &*receive_buffer, sizeof *receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
    timeval timeout{10, 0};  // a server that hangs fails the test instead of blocking it
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return client;
}

void send_text(const UniqueFd& client, std::string_view text) {
    ASSERT_EQ(::send(client.get(), text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the server sends until it ends its side; `reset` tells whether it ended with
// a reset instead of an orderly close.
struct Received {
    std::string bytes;
    bool reset = false;
};
Received receive_all(const UniqueFd& client) {
    Received received;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(client.get(), buffer, sizeof buffer, 0);
        if (count > 0) {
            received.bytes.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        received.reset = count < 0 && errno == ECONNRESET;
        return received;
    }
}

// A listener, a client connected to it and the server's side of that connection.
struct Pair {
    explicit Pair(std::chrono::milliseconds wait_limit = 5s, std::optional<int> receive_buffer = std::nullopt)
        : listener(*Listener::open_loopback(0)),
          client(connect_to(listener.port(), receive_buffer)),
          server(std::move(*listener.accept()), wait_limit) {}
    Listener listener;
    UniqueFd client;
    Connection server;
};

std::string head_of_size(std::size_t size) {
    const std::string start = "GET / HTTP/1.1\r\nX-Pad: ";
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
}

TEST(Connection, ReadsRequestHeadsWithinTheirLimitsAndDeadlines) {
    constexpr std::size_t kLimit = 1024;
    const std::string exact = head_of_size(kLimit);
    struct Case {
        const char* name;
        // What the client does once connected; it closes its side when this returns
        // (unless `keep_open`).
        std::function<void(const UniqueFd&)> client;
        bool keep_open = false;
        std::chrono::milliseconds wait_limit = 5s;
        std::optional<std::chrono::milliseconds> deadline;
        ReadEnd end;
        std::string head;
    };
    const Case cases[] = {
        {"a head of exactly the limit is whole", [&](const UniqueFd& c) { send_text(c, exact); }, true, 5s, {},
         ReadEnd::Complete, exact},
        {"one byte more is too large, without waiting for the blank line",
         [&](const UniqueFd& c) { send_text(c, head_of_size(kLimit + 1)); }, true, 5s, {}, ReadEnd::TooLarge, ""},
        {"a head never finished ends at the single-wait limit",
         [](const UniqueFd& c) { send_text(c, "GET / HTTP/1.1\r\nHost: x"); }, true, 300ms, {}, ReadEnd::TimedOut, ""},
        {"a client that goes before the blank line",
         [](const UniqueFd& c) { send_text(c, "GET / HTTP/1.1\r\n"); }, false, 5s, {}, ReadEnd::Closed, ""},
        {"a client trickling a byte a second is cut at the deadline, though each byte comes in time",
         [](const UniqueFd& c) {
             for (char byte : std::string_view("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) {
                 if (::send(c.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
                 std::this_thread::sleep_for(1s);
             }
         },
         true, 5s, 2500ms, ReadEnd::TimedOut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(c.wait_limit);
        if (c.deadline) pair.server.set_deadline(Clock::now() + *c.deadline);
        std::thread client([&] {
            c.client(pair.client);
            if (!c.keep_open) ::shutdown(pair.client.get(), SHUT_WR);
        });
        const ReadOutcome outcome = pair.server.read_head(kLimit);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.bytes, c.head);
        pair.server.close(0ms);  // ends a trickling client's sends
        client.join();
    }
}

TEST(Connection, BytesAfterTheHeadStayForTheBodyAndTheNextRequest) {
    Pair pair;
    const std::string first = "PUT /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    const std::string second = "GET /b HTTP/1.1\r\n\r\n";
    send_text(pair.client, first + "hello" + second);
    EXPECT_EQ(pair.server.read_head(8192).bytes, first);
    EXPECT_EQ(pair.server.read_exact(5).bytes, "hello");
    EXPECT_EQ(pair.server.read_head(8192).bytes, second);
    ::shutdown(pair.client.get(), SHUT_WR);
    EXPECT_EQ(pair.server.read_exact(1).end, ReadEnd::Closed);
}

TEST(Connection, AnAnswerToAClientThatWentAwayFailsWithoutEndingTheProcess) {
    // Without MSG_NOSIGNAL the second write would raise SIGPIPE and end the test binary.
    Pair pair;
    pair.client.reset();
    const std::string answer(1 << 20, 'x');
    bool delivered = true;
    for (int i = 0; i < 64 && delivered; ++i) delivered = pair.server.write_all(answer);
    EXPECT_FALSE(delivered);
}

TEST(Connection, ClosingLetsTheClientReadTheWholeAnswerThoughSomeOfItsRequestWasNotRead) {
    // The client sent more than the server read (a body it refused, say) and reads the
    // answer slowly, so most of the answer is still in the server's send queue when the
    // server closes. A plain close with input unread resets the connection and drops that
    // queue; the client must get every byte and then an orderly end.
    Pair pair(5s, 16 * 1024);
    // More than the head reader takes in, so some of it is still unread in the socket.
    send_text(pair.client, "PUT /a HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n" + std::string(64 * 1024, 'b'));
    ASSERT_TRUE(pair.server.read_head(8192).complete());
    const int room = 1 << 20;  // the whole answer fits the server's queue
    ::setsockopt(pair.server.fd(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    const std::string answer = "HTTP/1.1 400 Response\r\n\r\n" + std::string(128 * 1024, 'x');
    ASSERT_TRUE(pair.server.write_all(answer));
    pair.server.close();  // the client reads only after this
    const Received received = receive_all(pair.client);
    EXPECT_EQ(received.bytes.size(), answer.size());
    EXPECT_FALSE(received.reset);
}

TEST(Connection, AnInterruptFromAnotherThreadEndsAWaitingRead) {
    Pair pair(60s);
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        pair.server.interrupt();
    });
    EXPECT_EQ(pair.server.read_head(8192).end, ReadEnd::Closed);
    stopper.join();
}

TEST(Listener, TakesAFreePortAndHandsNoDescriptorToChildProcesses) {
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener) << listener.error();
    EXPECT_NE(listener->port(), 0);
    const UniqueFd client = connect_to(listener->port());
    ASSERT_TRUE(client);
    const auto accepted = listener->accept();
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(::fcntl(accepted->get(), F_GETFD) & FD_CLOEXEC);

    auto taken = Listener::open_loopback(listener->port());
    EXPECT_FALSE(taken) << "a second listener on a port in use";
}

TEST(Listener, StopEndsAWaitingAcceptAndEveryLaterOne) {
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    std::optional<UniqueFd> accepted = UniqueFd();
    std::thread waiting([&] { accepted = listener->accept(); });
    std::this_thread::sleep_for(50ms);
    listener->stop();
    waiting.join();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(listener->accept());
}

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(Listener, AFailingAcceptBacksOffInsteadOfSpinning) {
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    const UniqueFd client = connect_to(listener->port());
    ASSERT_TRUE(client);
    double cpu = 0;
    {
        // No descriptor left: the waiting connection cannot be accepted, and stays ready.
        const testing_support::DescriptorsUsedUp used_up;
        std::thread accepting([&] {
            const double start = thread_cpu_seconds();
            EXPECT_FALSE(listener->accept());
            cpu = thread_cpu_seconds() - start;
        });
        std::this_thread::sleep_for(1s);
        listener->stop();
        accepting.join();
    }
    // Retrying at once would keep a core busy for most of the second.
    EXPECT_LT(cpu, 0.1);
}

}  // namespace
}  // namespace base::net
