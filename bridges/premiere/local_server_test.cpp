/*
 * Checks the local bridge from the client's side: a bridge is installed on a free loopback port,
 * raw or panel-built requests go to it over real sockets, and the answers are compared, mostly
 * byte for byte. A request passes the gate's checks of form, then the token, then the route, and
 * the tests pin which of these refuses what. Tests reach into the installed state under its lock
 * to set a token, read the pending code or hold the lock while requests run. The bridge's clock
 * and its writer of the key file are replaced where a test needs to move time or step into the
 * middle of a decision. The last tests cover starting up: a port in use, no descriptors left, and
 * an exchange folder remembered from a pairing.
 */
#include "bridges/premiere/local_server.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/files/folder_walk.hpp"
#include "bridges/premiere/local_install.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/descriptors_used_up.hpp"
#include "tools/premiere-panel/http_panel.hpp"

namespace premiere_local {
namespace {

using premiere::Json;
using premiere::PremiereFixture;
using premiere_panel::RawClient;
namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// The plain secret as the panel sends it. The bridge's state holds its digest, so tests put
// `digest(kBearer)` in the token and this text in the request.
const std::string kBearer = "the-panels-secret";

// The answer's bytes as the panel must receive them, written out in full.
std::string answer(int status, const std::string& body) {
    // Status, field order and length are part of the comparison, and the reason word is "Response"
    // whatever the status. A body of "{}" gives "Content-Length: 2".
    return "HTTP/1.1 " + std::to_string(status) +
           " Response\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Compared as bytes, so the order of the members and the version's text both count: a new
// application version has to be entered here too.
const std::string kGreeting = R"({"appVersion":"0.1.10","jobProtocols":[1],"product":"Orvane","transportProtocol":1})";
const std::string kInvalid = R"({"error":"Invalid local request."})";
const std::string kUnauthorised = R"({"error":"Connect to Orvane again."})";
const std::string kUnknown = R"({"error":"Unknown connection operation."})";
// Shares status 404 with `kUnknown`, and the body tells them apart: this one is for a name the
// panel may read but whose file is missing, the other for a route or name that is not served.
const std::string kNotFound = R"({"error":"Transfer not found."})";

// A bridge installed over a fixture, together with the request pieces its port decides. The
// members are initialised in the order they stand, and each uses those above it: the installation
// needs the fixture, the port needs the server, the host line needs the port. Reordering them
// would read members not yet made. On the way out the order reverses, so the server stops before
// the fixture goes.
struct RunningBridge {
    PremiereFixture fixture;
    // Port 0 lets the system pick a free one, so tests do not compete for the fixed port; the
    // number is read back from the server afterwards.
    Installed installed = std::move(*install(fixture.app, 0, fixture.clock));
    std::uint16_t port = installed.server->port();
    std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::string authorization = "Authorization: Bearer " + kBearer + "\r\n";
    fs::path folder = fixture.default_bridge();

    // Sets the token directly, skipping challenge, code and key file. The lock is a temporary that
    // ends with the statement, so nothing stays locked when the request follows.
    void pair_with_test_bearer() { installed.state->lock()->token = digest(kBearer); }
    std::string send(const std::string& request) { return premiere_panel::send_request(port, request); }
};

// Each case is one whole request and the one answer it must get, with the bridge paired or not.
// The requests are functions because the host line holds the port, known only once the bridge
// runs.
TEST(PremiereLocalServer, AnswersEveryRequestByteForByte) {
    struct Case {
        const char* name;
        bool paired;
        std::function<std::string(const RunningBridge&)> request;
        int status;
        std::string body;
    };
    // The head with {host}, {auth}, {port} and {length} filled in, the blank line, the body.
    const auto plain = [](std::string head, std::string body = "") {
        // Head and body are captured by value: the returned function runs long after `plain` and
        // its parameters are gone.
        return [head, body](const RunningBridge& b) {
            std::string text = head;
            // Replaces until none is left, since a case may name a placeholder twice, as the one
            // with two identical hosts does. The loop ends because the text put in does not
            // contain the placeholder.
            for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) text.replace(at, 6, b.host);
            for (std::size_t at; (at = text.find("{auth}")) != std::string::npos;) text.replace(at, 6, b.authorization);
            for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(b.port));
            // The length is counted from the body, so the two cannot disagree: the body with
            // protocol 1.0 has 25 characters and gives "Content-Length: 25". Cases about the
            // length itself write the header out by hand instead.
            for (std::size_t at; (at = text.find("{length}")) != std::string::npos;) {
                text.replace(at, 8, "Content-Length: " + std::to_string(body.size()) + "\r\n");
            }
            // The head's last line already ends in a line break, so this one makes the blank line
            // that closes the head.
            return text + "\r\n" + body;
        };
    };
    // The expected statuses show the order of the checks. A broken form is 400 even where the
    // token is missing too, as with the lower-case bearer scheme on the listing. A well-formed
    // request for a route that is not open is then 401 without the token, even if the route does
    // not exist, so an unpaired client cannot learn which routes there are; with the token the
    // same request is 404. Paths and methods match exactly: a query after the greeting makes it
    // another route, and "get" is not "GET".
    const Case cases[] = {
        {"the greeting", false, plain("GET /hello HTTP/1.1\r\n{host}"), 200, kGreeting},
        {"runs of spaces in the request line", false, plain("GET   /hello \t HTTP/1.1\r\n{host}"), 200, kGreeting},
        {"header names in any case", false, plain("GET /hello HTTP/1.1\r\nhOsT: 127.0.0.1:{port}\r\n"), 200, kGreeting},
        {"a host value with spaces around it", false, plain("GET /hello HTTP/1.1\r\nHost:   127.0.0.1:{port}  \r\n"),
         200, kGreeting},
        {"HTTP/1.0", false, plain("GET /hello HTTP/1.0\r\n{host}"), 400, kInvalid},
        {"two words", false, plain("GET /hello\r\n{host}"), 400, kInvalid},
        {"a fourth word", false, plain("GET /hello HTTP/1.1 more\r\n{host}"), 400, kInvalid},
        {"no host", false, plain("GET /hello HTTP/1.1\r\n"), 400, kInvalid},
        {"another host", false, plain("GET /hello HTTP/1.1\r\nHost: localhost:{port}\r\n"), 400, kInvalid},
        {"another port", false, plain("GET /hello HTTP/1.1\r\nHost: 127.0.0.1:1\r\n"), 400, kInvalid},
        {"two identical hosts", false, plain("GET /hello HTTP/1.1\r\n{host}{host}"), 400, kInvalid},
        {"a space before the colon of the host", false, plain("GET /hello HTTP/1.1\r\nHost : 127.0.0.1:{port}\r\n"),
         400, kInvalid},
        {"a header line without a colon", false, plain("GET /hello HTTP/1.1\r\n{host}Broken\r\n"), 400, kInvalid},
        {"an empty origin", false, plain("GET /hello HTTP/1.1\r\n{host}Origin:\r\n"), 400, kInvalid},
        {"any origin", false, plain("GET /hello HTTP/1.1\r\n{host}Origin: http://127.0.0.1\r\n"), 400, kInvalid},
        {"a transfer encoding", false, plain("POST /pair HTTP/1.1\r\n{host}Transfer-Encoding: chunked\r\n"), 400,
         kInvalid},
        {"a lower-case bearer scheme", false, plain("GET /files HTTP/1.1\r\n{host}Authorization: bearer x\r\n"), 400,
         kInvalid},
        {"the scheme word alone", false, plain("GET /files HTTP/1.1\r\n{host}Authorization: Bearer \r\n"), 400, kInvalid},
        {"two authorizations", true, plain("GET /files HTTP/1.1\r\n{host}{auth}{auth}"), 400, kInvalid},
        {"a length written +2", false, plain("GET /hello HTTP/1.1\r\n{host}Content-Length: +2\r\n", "{}"), 200,
         kGreeting},
        {"a negative length", false, plain("GET /hello HTTP/1.1\r\n{host}Content-Length: -1\r\n"), 400, kInvalid},
        {"a space inside the length", false, plain("GET /hello HTTP/1.1\r\n{host}Content-Length: 1 2\r\n"), 400,
         kInvalid},
        {"two lengths", false,
         plain("GET /hello HTTP/1.1\r\n{host}Content-Length: 2\r\nContent-Length: 2\r\n", "{}"), 400, kInvalid},
        {"a length of 2,000,001", false, plain("GET /hello HTTP/1.1\r\n{host}Content-Length: 2000001\r\n"), 400,
         kInvalid},
        {"a length beyond 64 bits", false,
         plain("GET /hello HTTP/1.1\r\n{host}Content-Length: 18446744073709551616\r\n"), 400, kInvalid},
        {"a body that is not JSON", false, plain("GET /hello HTTP/1.1\r\n{host}Content-Length: 5\r\n", "hello"), 400,
         kInvalid},
        {"a head that is not UTF-8", false, plain("GET /h\xC3 HTTP/1.1\r\n{host}"), 400, kInvalid},
        {"a query after the greeting, unpaired", false, plain("GET /hello?x=1 HTTP/1.1\r\n{host}"), 401, kUnauthorised},
        {"a query after the greeting, paired", true, plain("GET /hello?x=1 HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"an unknown route, unpaired", false, plain("GET /nothing HTTP/1.1\r\n{host}"), 401, kUnauthorised},
        {"a wrong bearer", true, plain("GET /files HTTP/1.1\r\n{host}Authorization: Bearer wrong\r\n"), 401,
         kUnauthorised},
        {"an unknown route, paired", true, plain("GET /nothing HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"the method in lower case", true, plain("get /files HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"POST of the listing", true, plain("POST /files HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"pairing without a body", false, plain("POST /pair HTTP/1.1\r\n{host}"), 409,
         R"({"error":"Update both the app and panel."})"},
        {"pairing with the protocol 1.0", false,
         plain("POST /pair HTTP/1.1\r\n{host}{length}", R"({"transportProtocol":1.0})"), 409,
         R"({"error":"Update both the app and panel."})"},
        {"pairing with the protocol as a text", false,
         plain("POST /pair HTTP/1.1\r\n{host}{length}", R"({"transportProtocol":"1"})"), 409,
         R"({"error":"Update both the app and panel."})"},
        {"the pairing state without a bearer", false, plain("GET /pair HTTP/1.1\r\n{host}"), 200,
         R"({"state":"expired"})"},
        {"the pairing state of the paired panel", true, plain("GET /pair HTTP/1.1\r\n{host}{auth}"), 200,
         R"({"state":"approved"})"},
        {"the panel's heartbeat is not readable", true, plain("GET /files/panel.json HTTP/1.1\r\n{host}{auth}"), 404,
         kUnknown},
        {"the application's heartbeat is not writable", true,
         plain("PUT /files/desktop.json HTTP/1.1\r\n{host}{auth}{length}", "{}"), 404, kUnknown},
        {"a story of a 7-character job", true, plain("GET /files/Ab-1234.story.json HTTP/1.1\r\n{host}{auth}"), 404,
         kUnknown},
        {"no name", true, plain("GET /files/ HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a parent folder", true, plain("GET /files/../desktop.json HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"an encoded parent folder", true, plain("GET /files/%2e%2e%2fdesktop.json HTTP/1.1\r\n{host}{auth}"), 404,
         kUnknown},
        {"an encoded name", true, plain("GET /files/desktop%2Ejson HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a doubled slash", true, plain("GET /files//desktop.json HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a trailing slash", true, plain("GET /files/desktop.json/ HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a backslash", true, plain("GET /files/..\\desktop.json HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a query after the name", true, plain("GET /files/desktop.json?x HTTP/1.1\r\n{host}{auth}"), 404, kUnknown},
        {"a readable name that is missing", true, plain("GET /files/workflow.json HTTP/1.1\r\n{host}{auth}"), 404,
         kNotFound},
        {"a proof name of 160 characters", true,
         plain("PUT /files/" + std::string(160, 'p') + ".proof.json HTTP/1.1\r\n{host}{auth}{length}",
               "{}"),
         200, "{}"},
        {"a proof name of 161 characters", true,
         plain("PUT /files/" + std::string(161, 'p') + ".proof.json HTTP/1.1\r\n{host}{auth}{length}",
               "{}"),
         404, kUnknown},
        {"disconnecting unpaired", false, plain("POST /disconnect HTTP/1.1\r\n{host}"), 401, kUnauthorised},
    };
    // One bridge serves the whole table, so a case also shows that the refusals before it left the
    // server working.
    RunningBridge bridge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, so that each case starts from its own pairing and not from that of the
        // case before it.
        bridge.installed.state->lock()->token.reset();
        if (c.paired) bridge.pair_with_test_bearer();
        EXPECT_EQ(bridge.send(c.request(bridge)), answer(c.status, c.body));
    }
}

// The limit counts the whole head, its closing blank line included.
TEST(PremiereLocalServer, HeadsUpToTheLimitAreServedAndLongerOnesRefusedWithoutWaiting) {
    RunningBridge bridge;
    const std::string start = "GET /hello HTTP/1.1\r\n" + bridge.host + "X-Pad: ";
    const std::string end = "\r\n\r\n";
    // The padding fills what the other parts leave, because the host line's length varies with the
    // port. With a five-digit port the start has 51 bytes and the end 4, so 8,137 letters make
    // 8,192.
    const std::string at_limit = start + std::string(kMaxHeadBytes - start.size() - end.size(), 'a') + end;
    // Pins the limit's value as well: the lines around it follow the constant and would pass with
    // any other.
    ASSERT_EQ(at_limit.size(), 8192u);
    EXPECT_EQ(bridge.send(at_limit), answer(200, kGreeting));

    // One byte more and still no blank line: the answer comes while the client keeps the
    // connection open and sends nothing further.
    RawClient client(bridge.port);
    // 8,193 bytes in all. No blank line that might still come could bring this head within the
    // limit, so the bridge has no reason to wait for the head deadline.
    client.send(start + std::string(kMaxHeadBytes + 1 - start.size(), 'a'));
    EXPECT_EQ(client.receive_all(), answer(400, kInvalid));
}

// The upper edge of the body's length; the table above covers one byte more, refused from the
// header alone.
TEST(PremiereLocalServer, ABodyOfTheLimitIsServed) {
    RunningBridge bridge;
    bridge.pair_with_test_bearer();
    // The body has to be JSON or it would be refused for that: two quotes and 1,999,998 letters
    // make one string of exactly 2,000,000 bytes.
    const std::string body = "\"" + std::string(2'000'000 - 2, 'd') + "\"";
    EXPECT_EQ(bridge.send("PUT /files/panel-diagnostics.json HTTP/1.1\r\n" + bridge.host + bridge.authorization +
                          "Content-Length: 2000000\r\n\r\n" + body),
              answer(200, "{}"));
    // The file is read back because the answer alone would not show that a body of this size was
    // stored whole.
    EXPECT_EQ(read_file(bridge.folder / "panel-diagnostics.json"), body);
}

// The steps share one bridge, and the greeting at the end shows that none of these clients took
// the server down or kept its gate.
TEST(PremiereLocalServer, SlowSilentAndVanishingClientsAreCutAndNeverStopTheServer) {
    RunningBridge bridge;
    {
        SCOPED_TRACE("a client that sends nothing");
        RawClient client(bridge.port);
        // The head deadline of three seconds passes with no byte sent. The client still gets an
        // answer, not a bare close.
        EXPECT_EQ(client.receive_all(), answer(400, kInvalid));
    }
    {
        SCOPED_TRACE("a body never finished");
        // The token is what makes the gate wait for the body here: 2 of the 10 promised bytes
        // come, and the body deadline ends the wait. The next step sends the same request without
        // the bearer and gets 401 instead.
        bridge.pair_with_test_bearer();
        RawClient client(bridge.port);
        client.send("PUT /files/panel.json HTTP/1.1\r\n" + bridge.host + bridge.authorization +
                    "Content-Length: 10\r\n\r\n{}");
        EXPECT_EQ(client.receive_all(), answer(400, kInvalid));
    }
    {
        SCOPED_TRACE("a body never finished, without the token: answered without reading it");
        RawClient client(bridge.port);
        client.send("PUT /files/panel.json HTTP/1.1\r\n" + bridge.host + "Content-Length: 10\r\n\r\n{}");
        EXPECT_EQ(client.receive_all(), answer(401, kUnauthorised));
    }
    {
        SCOPED_TRACE("a client sending one byte a second");
        RawClient client(bridge.port);
        // Has no blank line at its end, so the head stays unfinished however much of it is sent.
        // With a five-digit port it is 112 bytes, nearly two minutes at this pace.
        const std::string endless = "GET /hello HTTP/1.1\r\n" + bridge.host + "X-Slow: " + std::string(60, 's');
        std::size_t sent = 0;
        // Waiting for the close also sets the pace: each turn lasts up to a second unless the
        // bridge cuts the connection, which ends the loop.
        while (sent < endless.size() && !client.closed_within(std::chrono::seconds(1))) {
            if (!client.send(endless.substr(sent, 1))) break;
            ++sent;
        }
        // Twenty bytes are about twenty seconds, which leaves a slow machine room beyond both the
        // head deadline of 3 s and the connection's 10 s.
        EXPECT_LT(sent, 20u) << "the connection's deadline cuts it long before the client is done";
    }
    {
        SCOPED_TRACE("a client that vanishes before its answer");
        // Nothing is checked inside the loop. Writing to a connection whose client has gone can
        // fail or, on POSIX systems, raise a signal that ends the process by default; the greeting
        // after the loop shows the server outlived it.
        for (int i = 0; i < 20; ++i) {
            RawClient client(bridge.port);
            client.send("GET /hello HTTP/1.1\r\n" + bridge.host + "\r\n");
            client.vanish();
        }
    }
    EXPECT_EQ(bridge.send("GET /hello HTTP/1.1\r\n" + bridge.host + "\r\n"), answer(200, kGreeting));
}

TEST(PremiereLocalServer, AnAnswerAtTheGateReachesAClientStillSendingItsBody) {
    // The client sends its whole request before it reads, as a panel does with a body: the
    // answer is written while most of the body is still on its way. Closed with that body
    // unread, the connection would be reset and the client would see a network failure.
    struct Case {
        const char* name;
        std::function<std::string(const RunningBridge&)> head;
        std::size_t body;
        std::string expected;
    };
    // Three refusals that the gate decides before the body has come: the token, the head's size
    // and the announced length. In the second case no blank line follows the padding, so the
    // body's bytes merely lengthen an unfinished head.
    const Case cases[] = {
        {"a stale bearer",
         [](const RunningBridge& b) {
             return "PUT /files/panel.json HTTP/1.1\r\n" + b.host +
                    "Authorization: Bearer stale\r\nContent-Length: 2000000\r\n\r\n";
         },
         2'000'000, answer(401, kUnauthorised)},
        {"a head over 8 KiB",
         [](const RunningBridge& b) { return "PUT /files/panel.json HTTP/1.1\r\n" + b.host + "X-Pad: " + std::string(9000, 'a'); },
         2'000'000, answer(400, kInvalid)},
        {"a length over the limit",
         [](const RunningBridge& b) {
             return "PUT /files/panel.json HTTP/1.1\r\n" + b.host + b.authorization + "Content-Length: 2000001\r\n\r\n";
         },
         2'000'001, answer(400, kInvalid)},
    };
    RunningBridge bridge;
    // With a token set, the first case's bearer is wrong and not just unneeded, and the third case
    // carries the right one, so its 400 can come only from the length.
    bridge.pair_with_test_bearer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(bridge.port);
        // A small send queue keeps the client sending while the answer comes, as a panel on
        // a busy machine is.
        const int queue = 64 * 1024;
        ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue);
        // Head and body go in one call that far exceeds the send queue, so it succeeds only if the
        // bytes keep leaving for the other end. A reset connection would make it fail.
        const bool sent = client.send(c.head(bridge) + std::string(c.body, 'b'));
        EXPECT_TRUE(sent) << "the connection was reset while the client sent its body";
        EXPECT_EQ(client.receive_all(), c.expected);
    }
    {
        SCOPED_TRACE("a client that never stops sending is still cut");
        RawClient client(bridge.port);
        // Refused for the missing token, so the connection is draining while the loop below sends.
        // The client goes far past its announced length and does not read its answer.
        client.send("PUT /files/panel.json HTTP/1.1\r\n" + bridge.host + "Content-Length: 2000000\r\n\r\n");
        const std::string chunk(64 * 1024, 'b');
        bool cut = false;
        // The bound of 100,000 chunks, some 6.5 GB, makes the test fail rather than run forever if
        // the bridge went on taking bytes. A failed send is how the client notices the cut.
        for (int i = 0; i < 100'000 && !cut; ++i) cut = !client.send(chunk);
        EXPECT_TRUE(cut);
    }
    EXPECT_EQ(bridge.send("GET /hello HTTP/1.1\r\n" + bridge.host + "\r\n"), answer(200, kGreeting));
}

TEST(PremiereLocalServer, ThePanelAndEveryoneElseAreAnsweredWhileThePageHoldsTheBridge) {
    // The page's commands hold the bridge's lock while they work; neither the panel's file
    // routes nor the checks of a bearer wait for it.
    RunningBridge bridge;
    bridge.pair_with_test_bearer();
    // Written, like the token above, before the lock is taken: `pair_with_test_bearer` needs that
    // same lock.
    write_file(bridge.folder / "desktop.json", R"({"protocol":1})");
    const std::string stranger = "Authorization: Bearer not-the-panels\r\n";
    const struct {
        const char* name;
        std::string request;
        std::string expected;
    } cases[] = {
        {"the greeting", "GET /hello HTTP/1.1\r\n" + bridge.host + "\r\n", answer(200, kGreeting)},
        {"the panel's read", "GET /files/desktop.json HTTP/1.1\r\n" + bridge.host + bridge.authorization + "\r\n",
         answer(200, R"({"protocol":1})")},
        {"the panel's write", "PUT /files/panel.json HTTP/1.1\r\n" + bridge.host + bridge.authorization + "\r\n",
         answer(200, "{}")},
        {"a stranger's write", "PUT /files/panel.json HTTP/1.1\r\n" + bridge.host + stranger + "\r\n",
         answer(401, kUnauthorised)},
    };
    // Held by the test itself until it ends, in the place of a page's command. It is declared
    // after the bridge, so it is released before the server is stopped.
    auto held = bridge.installed.state->lock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(bridge.port);
        client.send(c.request);
        // A route that did need the lock could not answer while the test holds it; the five
        // seconds turn that wait into a failure instead of a hang.
        EXPECT_EQ(client.receive_all(std::chrono::seconds(5)), c.expected);
    }
}

// Follows one pairing through its states, with a second panel alongside that holds no challenge of
// its own, to show what others see at each step.
TEST(PremiereLocalServer, PairingFromChallengeToApprovalAndExpiry) {
    RunningBridge bridge;
    premiere_panel::HttpPanel panel(bridge.port);
    premiere_panel::HttpPanel stranger(bridge.port);
    ASSERT_EQ(panel.hello().body, kGreeting);

    const auto first = panel.pair();
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string challenge = *panel.challenge();
    // The code is the first eight characters of the challenge's digest in capitals: a digest
    // starting "ab12cd34" gives "AB12CD34". Both sides can work it out from the challenge, so the
    // user can compare what the two show.
    std::string code = digest(challenge).substr(0, 8);
    // The cast to unsigned char is needed because `toupper` is undefined for negative values,
    // which a plain char may hold.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first.json, (Json{{"challenge", challenge}, {"code", code}}));
    EXPECT_EQ(challenge.size(), 64u);
    EXPECT_EQ(bridge.installed.state->lock()->status()["pendingCode"], code);

    EXPECT_EQ(panel.pair_state().json, (Json{{"state", "pending"}}));
    EXPECT_EQ(stranger.pair_state().json, (Json{{"state", "expired"}})) << "only the challenge's holder sees pending";
    const auto second = stranger.pair();
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.body, R"({"error":"A connection request is already waiting in Orvane."})");
    EXPECT_EQ(bridge.installed.state->lock()->status()["pendingCode"], code) << "the first code stays";
    EXPECT_EQ(panel.list().status, 401) << "pending is not paired";

    // Takes the code the user saw, and `true` to allow it. From here the challenge serves as the
    // panel's bearer.
    ASSERT_TRUE(bridge.installed.state->decide(code, true));
    EXPECT_EQ(panel.pair_state().json, (Json{{"state", "approved"}}));
    // The file holds the digest and not the challenge, in the same form as the token in memory.
    EXPECT_EQ(read_file(bridge.fixture.data_folder() / kKeyFileName), digest(challenge));

    // A paired panel may ask again; its old secret works until the new code is allowed.
    premiere_panel::HttpPanel again(bridge.port);
    // Opens a new pending pairing beside the token in force; the listing on the next line still
    // goes through with the old secret.
    ASSERT_EQ(again.pair().status, 200);
    EXPECT_EQ(panel.list().status, 200);
    // Moves the bridge's clock without waiting. The step is exactly the lifetime, so the limit
    // itself already counts as expired.
    bridge.fixture.time += kPairingLifetimeSeconds;
    EXPECT_EQ(again.pair_state().json, (Json{{"state", "expired"}})) << "in the second the pairing expires";
    EXPECT_EQ(stranger.pair().status, 200) << "a new challenge once the pending one has expired";
}

// Allowing a code writes the key file and flushes it to disk. The pairing routes, answered on
// the gate's thread, are answered meanwhile as before the decision; the code becomes the
// token once the file holds it.
TEST(PremiereLocalServer, ThePairingRoutesAreAnsweredWhileAnAllowedCodesKeyFileIsWritten) {
    RunningBridge bridge;
    premiere_panel::HttpPanel panel(bridge.port);
    ASSERT_EQ(panel.pair().status, 200);
    const std::string code = bridge.installed.state->lock()->status()["pendingCode"];
    // The time limit matters: were the lock held during the decision, these requests would wait
    // for a decision that is itself waiting for them.
    const auto answered_soon = [&](const std::string& request) {
        RawClient client(bridge.port);
        client.send(request);
        return client.receive_all(std::chrono::seconds(5));
    };
    std::vector<std::string> while_written;
    // Stands in for the writer of the key file, so its body runs in the middle of `decide`, before
    // the file exists. It sends both requests there and then calls `save_key`, so the decision
    // still completes with a real file.
    bridge.installed.state->lock()->write_key = [&](const fs::path& path, const std::string& token) {
        while_written.push_back(answered_soon(panel.request_bytes("GET", "/pair")));
        // A new panel without a challenge, so it is treated as a stranger and refused while the
        // first request is still waiting.
        while_written.push_back(answered_soon(
            premiere_panel::HttpPanel(bridge.port).request_bytes("POST", "/pair", Json{{"transportProtocol", 1}})));
        return save_key(path, token);
    };
    ASSERT_TRUE(bridge.installed.state->decide(code, true));
    // The answers stand in the order the writer asked for them. Both show the state before the
    // decision, although the user has already allowed the code.
    EXPECT_EQ(while_written, (std::vector<std::string>{
                                 answer(200, R"({"state":"pending"})"),
                                 answer(409, R"({"error":"A connection request is already waiting in Orvane."})")}));
    EXPECT_EQ(panel.pair_state().body, R"({"state":"approved"})");
    EXPECT_EQ(read_file(bridge.fixture.data_folder() / kKeyFileName), digest(*panel.challenge()));
}

// Walks through the file routes in sequence on one folder; later steps build on files that earlier
// ones left there.
TEST(PremiereLocalServer, ThePanelsFilesOverHttp) {
    RunningBridge bridge;
    bridge.pair_with_test_bearer();
    premiere_panel::HttpPanel panel(bridge.port);
    // The panel's challenge doubles as its bearer, so setting it to the plain secret matches the
    // digest set as the token.
    panel.set_challenge(kBearer);

    write_file(bridge.folder / "desktop.json", R"({"protocol":1,"appVersion":"0.1.10"})");
    write_file(bridge.folder / "panel.json", "{}");
    write_file(bridge.folder / ("story-" + std::string(64, 'a') + ".story.json"), "{}");
    write_file(bridge.folder / "Ab-1234.story.json", "{}");
    auto listed = panel.list().json;
    std::vector<std::string> names = listed.get<std::vector<std::string>>();
    // Sorted here because the order in which a folder yields its entries is not fixed.
    std::sort(names.begin(), names.end());
    // Two of the four files are left out: the panel's own heartbeat, which it may write but not
    // read, and the story whose job name has 7 characters, one too few.
    EXPECT_EQ(names, (std::vector<std::string>{"desktop.json", "story-" + std::string(64, 'a') + ".story.json"}));
    EXPECT_EQ(panel.get("desktop.json").body, R"({"appVersion":"0.1.10","protocol":1})")
        << "sent from its parsed value, members sorted";

    // Source requests: identity checked, written once.
    const Json request = {{"protocol", 1}, {"jobId", "Ab-12345"}, {"kind", "source"}};
    Json other_job = request;
    other_job["jobId"] = "Ab-99999";
    Json protocol_two = request;
    protocol_two["protocol"] = 2;
    // The job in the body has to match the one in the file's name, and the protocol has to be 1.
    // Both refusals come before anything is stored, so the first valid request below still finds
    // the name free.
    EXPECT_EQ(panel.put("Ab-12345.source.json", other_job).body, R"({"error":"Invalid transfer identity."})");
    EXPECT_EQ(panel.put("Ab-12345.source.json", protocol_two).body, R"({"error":"Invalid transfer identity."})");
    ASSERT_EQ(panel.put("Ab-12345.source.json", request).status, 200);
    struct stat first {};
    ::stat((bridge.folder / "Ab-12345.source.json").c_str(), &first);
    EXPECT_EQ(panel.put("Ab-12345.source.json", request).status, 200) << "the same request again";
    struct stat second {};
    ::stat((bridge.folder / "Ab-12345.source.json").c_str(), &second);
    // A file replaced by a new one would have another inode number, so equal numbers show that the
    // first file is still in place.
    EXPECT_EQ(first.st_ino, second.st_ino) << "and not written again";
    Json changed = request;
    changed["kind"] = "other";
    // Same job and protocol, other content: a source request is settled by its first version, and
    // a different one is refused instead of replacing it.
    EXPECT_EQ(panel.put("Ab-12345.source.json", changed).body, R"({"error":"This source job already exists."})");

    // Receipts are replaced each time; a heartbeat without a body is stored as null.
    ASSERT_EQ(panel.put("Ab-12345.receipt.json", {{"protocol", 1}, {"jobId", "Ab-12345"}, {"state", "a"}}).status, 200);
    ASSERT_EQ(panel.put("Ab-12345.receipt.json", {{"protocol", 1}, {"jobId", "Ab-12345"}, {"state", "b"}}).status, 200);
    EXPECT_EQ(panel.get("Ab-12345.receipt.json").json["state"], "b");
    EXPECT_EQ(panel.call("PUT", "/files/panel.json").status, 200);
    EXPECT_EQ(read_file(bridge.folder / "panel.json"), "null");

    // A link in the folder is never followed.
    write_file(bridge.fixture.temp / "secret.json", R"({"secret":1})");
    fs::create_symlink(bridge.fixture.temp / "secret.json", bridge.folder / "workflow.json");
    // Answered as if the name were missing, the same as when there is no such file, and the linked
    // content stays out of the answer.
    EXPECT_EQ(panel.get("workflow.json").body, kNotFound);

    EXPECT_EQ(panel.disconnect().body, "{}");
    EXPECT_EQ(panel.list().status, 401);
    // The heartbeat was stored a few steps above, so its absence shows that disconnecting removes
    // it along with the token.
    EXPECT_FALSE(fs::exists(bridge.folder / "panel.json"));
}

// However many files the bridge folder holds, one listing walks as many entries as every
// listing of a bridge folder does, and no more.
TEST(PremiereLocalServer, TheListingWalksAtMostTheCapOfEntries) {
    RunningBridge bridge;
    bridge.pair_with_test_bearer();
    premiere_panel::HttpPanel panel(bridge.port);
    panel.set_challenge(kBearer);
    // The loop runs to the cap and includes it, which makes one file more than a listing may walk.
    for (std::size_t i = 0; i <= base::kMaxWalkedEntries; ++i) {
        write_file(bridge.folder / ("story-" + std::to_string(100000 + i) + ".story.json"), "{}");
    }
    const auto listed = panel.list();
    ASSERT_EQ(listed.status, 200);
    // Equality holds because the files made here all have listable names: an entry of another kind
    // could use up a walked place without being listed, and the count would fall short.
    EXPECT_EQ(listed.json.size(), base::kMaxWalkedEntries);
}

TEST(PremiereLocalInstall, APortInUseLeavesTheBridgeUnavailableButStartUpGoesOn) {
    PremiereFixture fixture;
    // Keeps its port for the whole test, so the installation below is certain to find it taken.
    auto taken = base::net::Listener::open_loopback(0);
    ASSERT_TRUE(taken);
    write_file(fixture.data_folder() / kKeyFileName, std::string(64, 'a'));
    ::chmod((fixture.data_folder() / kKeyFileName).c_str(), 0600);
    auto installed = install(fixture.app, taken->port(), fixture.clock);
    ASSERT_TRUE(installed) << installed.error();
    // The installation succeeds without a server, so whoever uses it has to check this pointer
    // before asking for the port.
    EXPECT_EQ(installed->server, nullptr);
    // Paired is true although nothing listens: it comes from the key file written above, not from
    // a connection.
    EXPECT_EQ(installed->state->lock()->status(),
              (Json{{"available", false},
                    {"error", "Automatic connection is unavailable: its local endpoint is in use. Close other Orvane "
                              "instances or use Advanced connection."},
                    {"paired", true},
                    {"pendingCode", nullptr},
                    {"validation", "awaiting Premiere HTTP proof"}}));
    // With no request pending, a code of the right shape is answered like one that has expired.
    EXPECT_EQ(installed->state->decide("ABCDEF12", true).error(), kPairingExpiredText);
}

// Start-up ends on the reason the server could not start, in the system's words as the
// media server's, never on a code made up for it.
TEST(PremiereLocalServer, AStartWithoutDescriptorsFailsWithTheSystemsReason) {
    PremiereFixture fixture;
    auto installed = install(fixture.app, 0, fixture.clock);
    ASSERT_TRUE(installed) << installed.error();
    // Opened while descriptors can still be had, so the failure below belongs to `start` and not
    // to the listener.
    auto listener = base::net::Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    // The function limits how long the descriptors stay used up: they are freed when it returns,
    // before the checks, which may need some themselves.
    const auto started = [&] {
        const testing_support::DescriptorsUsedUp used_up;
        return LocalServer::start(std::move(*listener), installed->state);
    }();
    ASSERT_FALSE(started);
    // Error 24 is the system's EMFILE on Linux: this process has reached its own limit of open
    // descriptors.
    EXPECT_EQ(started.error(), "Too many open files (os error 24)");
}

TEST(PremiereLocalInstall, ThePairedExchangeFolderKeepsTheKeyBesideItAndStaysForTheRun) {
    PremiereFixture fixture;
    const fs::path exchange = fixture.temp / "panel" / "OrvaneExchange";
    fs::create_directories(exchange);
    // Written before the installation, which takes the exchange folder from this record.
    write_file(fixture.record_path(),
               base::dump_compact(premiere::to_json(premiere::AutoPair{exchange.string(), std::string(64, 'c'), "0.1.10"})));
    // A key file left in the local data folder by an earlier run is not the one looked for.
    write_file(fixture.data_folder() / kKeyFileName, std::string(64, 'a'));
    ::chmod((fixture.data_folder() / kKeyFileName).c_str(), 0600);

    auto installed = install(fixture.app, 0, fixture.clock);
    ASSERT_TRUE(installed) << installed.error();
    auto locked = installed->state->lock();
    EXPECT_EQ(locked->folder, exchange);
    // The key belongs in the exchange folder's parent, "panel" here, and not among the exchanged
    // files.
    EXPECT_EQ(locked->key_path, exchange.parent_path() / kKeyFileName);
    // No key lies beside the exchange folder, so the bridge starts unpaired; a token here would
    // mean the file in the data folder had been read.
    EXPECT_FALSE(locked->token);
}

}  // namespace
}  // namespace premiere_local
