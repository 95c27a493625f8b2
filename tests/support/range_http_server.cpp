/*
 * Serves one folder over HTTP from a background thread, which takes a connection, reads one
 * request, logs it, answers and closes. The test's thread steers it through atomics (mode and
 * pace) and copies the request log under the mutex. A slowly paced body holds up the next
 * connection, since both share that thread.
 */
#include "tests/support/range_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "base/net/http_message.hpp"
#include "base/text/number_text.hpp"

namespace testing_support {

namespace {

constexpr std::size_t kMaxHeadBytes = 65536;
constexpr std::chrono::seconds kWaitLimit{5};

base::net::Listener listen_on_loopback() {
    auto listener = base::net::Listener::open_loopback(0, 16);
    if (!listener) throw std::runtime_error("the test server could not listen on loopback: " + listener.error());
    return std::move(*listener);
}

// `length` is what this response carries: for a partial answer the remaining bytes, not the file's
// size. "Connection: close" matches serve(), which closes after one answer.
std::string status_head(int code, const char* reason, std::uint64_t length, std::vector<base::net::HeaderField> extra = {}) {
    std::vector<base::net::HeaderField> fields{
        {"Content-Length", std::to_string(length)}, {"Accept-Ranges", "bytes"}, {"Connection", "close"}};
    for (auto& field : extra) fields.push_back(std::move(field));
    return base::net::response_head(code, reason, fields);
}

}  // namespace

RangeHttpServer::RangeHttpServer(std::filesystem::path folder)
    : folder_(std::move(folder)), listener_(listen_on_loopback()) {
    // Started in the body, once every member is built, because serve() uses them at once.
    thread_ = std::thread([this] { serve(); });
}

RangeHttpServer::~RangeHttpServer() {
    // Set first, so a body being sent ends at its next piece. The join must come before the
    // members go, and may last as long as a pause already begun.
    stopping_ = true;
    listener_.stop();
    thread_.join();
}

std::string RangeHttpServer::base_address() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

void RangeHttpServer::set_pace(std::size_t piece_bytes, std::chrono::milliseconds pause) {
    // A piece of 0 bytes would read nothing and end every body at once, so it becomes 1.
    piece_bytes_ = piece_bytes == 0 ? 1 : piece_bytes;
    pause_ms_ = pause.count();
}

std::vector<std::string> RangeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RangeHttpServer::serve() {
    while (auto socket = listener_.accept()) {
        base::net::Connection connection(std::move(*socket), kWaitLimit);
        answer(connection);
        connection.close();
    }
}

void RangeHttpServer::answer(base::net::Connection& connection) {
    const base::net::ReadOutcome head = connection.read_head(kMaxHeadBytes);
    // A head that is incomplete or does not parse gets no response and does not appear in
    // requests().
    if (!head.complete()) return;
    const auto request = base::net::parse_request_head(head.bytes);
    if (!request) return;
    const std::string& method = request->method;
    const std::string& target = request->target;
    const std::string range = request->field("range").value_or("");
    {
        // Logged before the status is chosen, so requests answered with 503, 404 or 416 are listed
        // too. The lock ends with this block and is not held while the body is sent.
        std::lock_guard lock(mutex_);
        requests_.push_back(method + " " + target + (range.empty() ? "" : " Range: " + range));
    }

    if (mode_ == Mode::Unavailable) {
        connection.write_all(status_head(503, "Service Unavailable", 0));
        return;
    }
    // Drops one leading character: "/a.bin" gives "a.bin". A target made only of slashes gives an
    // empty name and so 404. A query is not split off, but stays part of the name.
    std::string name = target.substr(target.find_first_not_of('/') == std::string::npos ? target.size() : 1);
    std::filesystem::path file = folder_ / name;
    struct stat status {};
    // Only a plain name directly in the folder passes; any ".." refuses it, even inside "a..b".
    // stat() follows symbolic links, so a link to a regular file is served.
    bool servable = (method == "GET" || method == "HEAD") && !name.empty() &&
                    name.find("..") == std::string::npos && name.find('/') == std::string::npos &&
                    ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    if (!servable) {
        connection.write_all(status_head(404, "Not Found", 0));
        return;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);

    std::uint64_t start = 0;
    bool partial = false;
    // Other forms, such as "bytes=0-99", fall through to a full 200. The substr drops "bytes=" and
    // the last "-": "bytes=400-" has 10 characters, so 3 are taken from index 6, "400".
    if (!range.empty() && mode_ == Mode::Ranges && range.starts_with("bytes=") && range.ends_with("-")) {
        if (const auto first = base::parse_unsigned(std::string_view(range).substr(6, range.size() - 7))) {
            // A start equal to the size is refused as well, so any start in an empty file gives
            // 416. Past this check, size - 1 and size - start cannot wrap around.
            if (*first >= size) {
                connection.write_all(status_head(416, "Range Not Satisfiable", 0,
                                                 {{"Content-Range", "bytes */" + std::to_string(size)}}));
                return;
            }
            start = *first;
            partial = true;
        }
    }
    std::string response_head = status_head(200, "OK", size);
    if (partial) {
        // The last position is inclusive: from 400 in a file of 1000 bytes this is "bytes
        // 400-999/1000", with a Content-Length of 600.
        const std::string content_range =
            "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
        response_head = status_head(206, "Partial Content", size - start, {{"Content-Range", content_range}});
    }
    if (!connection.write_all(response_head) || method == "HEAD") return;

    std::ifstream input(file, std::ios::binary);
    input.seekg(static_cast<std::streamoff>(start));
    // The piece size is fixed for this body, while the pause is read again after each piece, so
    // set_pace() during a download changes only the pause.
    std::vector<char> piece(piece_bytes_.load());
    while (!stopping_ && input) {
        input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read may come up short and set end-of-file, yet its bytes still go out: 2500
        // bytes in pieces of 1000 are sent as 1000, 1000 and 500.
        std::streamsize got = input.gcount();
        if (got <= 0 || !connection.write_all(std::string_view(piece.data(), static_cast<std::size_t>(got)))) break;
        if (pause_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_.load()));
    }
}

std::uint16_t closed_loopback_port() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind() lets the system pick a free one, and getsockname() reads it
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace testing_support
