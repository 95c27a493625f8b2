#include "shell/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/os_error.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxConnections = 32;
constexpr int kHeaderDeadlineMs = 10'000;   // a started request must arrive whole in this time
constexpr int kIdleDeadlineMs = 30'000;     // a kept-alive connection may wait this long for the next
constexpr int kSendTimeoutSeconds = 30;     // a reader that takes nothing for this long is dropped
constexpr std::size_t kChunkBytes = 64 * 1024;

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string random_token() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    std::string text;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        const auto [end, failure] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (failure != std::errc() || end != text.data() + i + 3) return std::nullopt;
        decoded += static_cast<char>(value);
        i += 2;
    }
    return decoded;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

const char* content_type_of(const fs::path& path) {
    const std::string extension = lower(path.extension().native());
    static const std::pair<const char*, const char*> types[] = {
        {".mp4", "video/mp4"},   {".m4v", "video/mp4"},       {".mov", "video/quicktime"}, {".webm", "video/webm"},
        {".mkv", "video/x-matroska"}, {".ogv", "video/ogg"},  {".m4a", "audio/mp4"},       {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},  {".aac", "audio/aac"},       {".flac", "audio/flac"},     {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},   {".opus", "audio/ogg"},      {".aif", "audio/aiff"},      {".aiff", "audio/aiff"},
        {".png", "image/png"},   {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
        {".webp", "image/webp"},
    };
    for (const auto& [suffix, type] : types) {
        if (extension == suffix) return type;
    }
    // Nothing that a browser would run as a document or script.
    return "application/octet-stream";
}

// Sends everything or fails; never raises SIGPIPE.
bool send_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

struct Request {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

    std::optional<std::string> header(std::string_view name) const {
        std::optional<std::string> found;
        for (const auto& [key, value] : headers) {
            if (key == name) {
                if (found) return std::string("\n");  // repeated: never equal to a valid value
                found = value;
            }
        }
        return found;
    }
};

std::optional<Request> parse_request(std::string_view head) {
    Request request;
    const auto line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    const auto second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos || line.find(' ', second_space + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    request.method = std::string(line.substr(0, first_space));
    request.target = std::string(line.substr(first_space + 1, second_space - first_space - 1));
    request.version = std::string(line.substr(second_space + 1));
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (field.empty()) continue;
        const auto colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string_view name = field.substr(0, colon);
        if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
        request.headers.emplace_back(lower(name), std::string(trim(field.substr(colon + 1))));
    }
    return request;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

long long milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}

}  // namespace

std::string percent_encode_path(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (unsigned char c : path) {
        if (is_unreserved(c) || c == '/') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0x0F];
        }
    }
    return encoded;
}

ByteRange parse_range(std::string_view header, std::uint64_t size) {
    header = trim(header);
    if (header.substr(0, 6) != "bytes=") return {};
    std::string_view spec = trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return {};
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view first_text = trim(spec.substr(0, dash));
    const std::string_view last_text = trim(spec.substr(dash + 1));
    if (first_text.empty()) {
        // A suffix: the last N bytes.
        const auto count = parse_number(last_text);
        if (!count) return {};
        if (*count == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable};
        const std::uint64_t length = std::min(*count, size);
        return {ByteRange::Kind::Part, size - length, size - 1};
    }
    const auto first = parse_number(first_text);
    if (!first) return {};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = parse_number(last_text);
        if (!given || *given < *first) return {};
        last = std::min(*given, last);
    }
    if (*first >= size) return {ByteRange::Kind::Unsatisfiable};
    return {ByteRange::Kind::Part, *first, last};
}

base::Result<std::unique_ptr<MediaServer>> MediaServer::start() {
    const std::string token = random_token();
    if (token.empty()) return base::error("The local media server could not make its address.");
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return base::error(base::os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error_number = errno;
        ::close(listener);
        return base::error(base::os_error_text(error_number));
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error_number = errno;
        ::close(listener);
        return base::error(base::os_error_text(error_number));
    }
    return std::unique_ptr<MediaServer>(new MediaServer(listener, wake[0], wake[1], ntohs(address.sin_port), token));
}

MediaServer::MediaServer(int listener, int wake_read, int wake_write, std::uint16_t port, std::string token)
    : listener_(listener),
      wake_read_(wake_read),
      wake_write_(wake_write),
      port_(port),
      token_(std::move(token)),
      host_("127.0.0.1:" + std::to_string(port)) {
    acceptor_ = std::thread([this] { accept_loop(); });
}

MediaServer::~MediaServer() {
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &byte, 1);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(connections_mutex_);
        for (auto& connection : connections_) ::shutdown(connection->socket, SHUT_RDWR);
    }
    for (auto& connection : connections_) {
        if (connection->thread.joinable()) connection->thread.join();
        ::close(connection->socket);
    }
    ::close(listener_);
    ::close(wake_read_);
    ::close(wake_write_);
}

std::string MediaServer::base_address() const { return "http://" + host_ + "/" + token_; }

std::string MediaServer::address_of(const fs::path& path) const {
    return base_address() + percent_encode_path(path.native());
}

void MediaServer::reap_finished() {
    std::lock_guard lock(connections_mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            ::close((*it)->socket);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void MediaServer::accept_loop() {
    while (!stopping_) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, 1000);
        reap_finished();
        if (ready < 0) {
            if (errno == EINTR) continue;
            ::poll(nullptr, 0, 50);
            continue;
        }
        if (stopping_ || (watched[1].revents & POLLIN) != 0) break;
        if ((watched[0].revents & POLLIN) == 0) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // Out of descriptors and the like: wait a little rather than spin.
            if (errno != EINTR && errno != EAGAIN) ::poll(nullptr, 0, 50);
            continue;
        }
        std::lock_guard lock(connections_mutex_);
        if (connections_.size() >= kMaxConnections) {
            ::close(socket);
            continue;
        }
        timeval send_timeout{kSendTimeoutSeconds, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection& serving = *connection;
        connections_.push_back(std::move(connection));
        serving.thread = std::thread([this, &serving] {
            serve(serving);
            // The client sees the end now; the descriptor is closed when the thread is reaped.
            ::shutdown(serving.socket, SHUT_RDWR);
            serving.done = true;
        });
    }
}

void MediaServer::serve(Connection& connection) {
    const int socket = connection.socket;
    std::string buffer;
    const auto answer_simple = [&](int status, const char* reason, const char* extra) {
        char head[512];
        const int length = std::snprintf(head, sizeof head,
                                         "HTTP/1.1 %d %s\r\nContent-Length: 0\r\n%sCache-Control: no-store\r\n"
                                         "Connection: close\r\n\r\n",
                                         status, reason, extra);
        send_all(socket, head, static_cast<std::size_t>(length));
    };

    for (;;) {
        // Read one request head: the first byte may take the idle time, the rest the header deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(buffer.empty() ? kIdleDeadlineMs : kHeaderDeadlineMs);
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes) {
                answer_simple(431, "Request Header Fields Too Large", "");
                return;
            }
            const long long remaining = milliseconds_until(deadline);
            if (remaining <= 0 || stopping_) return;
            pollfd watched{socket, POLLIN, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(remaining, 1000)));
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            const bool was_empty = buffer.empty();
            buffer.append(chunk, static_cast<std::size_t>(count));
            if (was_empty) {
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeaderDeadlineMs);
            }
        }
        const std::string head = buffer.substr(0, head_end);
        buffer.erase(0, head_end + 4);

        auto request = parse_request(head);
        if (!request || (request->version != "HTTP/1.1" && request->version != "HTTP/1.0")) {
            answer_simple(400, "Bad Request", "");
            return;
        }
        if (request->header("host") != host_) {
            answer_simple(421, "Misdirected Request", "");
            return;
        }
        if (request->header("content-length").value_or("0") != "0" || request->header("transfer-encoding")) {
            answer_simple(400, "Bad Request", "");
            return;
        }
        const bool head_only = request->method == "HEAD";
        if (request->method != "GET" && !head_only) {
            answer_simple(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
            return;
        }
        const std::string connection_header = lower(request->header("connection").value_or(""));
        const bool keep_alive =
            request->version == "HTTP/1.1" ? connection_header != "close" : connection_header == "keep-alive";

        std::string target = request->target;
        if (const auto cut = target.find_first_of("?#"); cut != std::string::npos) target.erase(cut);
        const std::string prefix = "/" + token_ + "/";
        const bool token_matches =
            target.size() > prefix.size() && CRYPTO_memcmp(target.data(), prefix.data(), prefix.size()) == 0;
        if (!token_matches) {
            answer_simple(404, "Not Found", "");
            return;
        }
        const auto decoded = percent_decode(std::string_view(target).substr(prefix.size() - 1));
        if (!decoded || decoded->find('\0') != std::string::npos || decoded->front() != '/') {
            answer_simple(400, "Bad Request", "");
            return;
        }
        const fs::path path(*decoded);

        // Non-blocking, so that opening a FIFO or a device never waits for a writer.
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file.get() < 0 && errno == EACCES) {
                answer_simple(403, "Forbidden", "");
            } else {
                answer_simple(404, "Not Found", "");
            }
            return;
        }
        const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        const auto range_header = request->header("range");
        const ByteRange range = range_header ? parse_range(*range_header, size) : ByteRange{};
        if (range.kind == ByteRange::Kind::Unsatisfiable) {
            const std::string extra = "Content-Range: bytes */" + std::to_string(size) + "\r\nAccept-Ranges: bytes\r\n";
            answer_simple(416, "Range Not Satisfiable", extra.c_str());
            return;
        }
        const std::uint64_t first = range.kind == ByteRange::Kind::Part ? range.first : 0;
        const std::uint64_t length = range.kind == ByteRange::Kind::Part ? range.last - range.first + 1 : size;

        std::string response = range.kind == ByteRange::Kind::Part ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        response += "Content-Type: ";
        response += content_type_of(path);
        response += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
        if (range.kind == ByteRange::Kind::Part) {
            response += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                        std::to_string(size) + "\r\n";
        }
        response += "Accept-Ranges: bytes\r\nCache-Control: no-store\r\n";
        response += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!send_all(socket, response.data(), response.size())) return;

        if (!head_only) {
            std::vector<char> chunk(kChunkBytes);
            std::uint64_t offset = first;
            std::uint64_t left = length;
            while (left > 0) {
                if (stopping_) return;
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
                const ssize_t count = ::pread(file.get(), chunk.data(), want, static_cast<off_t>(offset));
                if (count < 0 && errno == EINTR) continue;
                // A file that shrank while being sent ends the connection: the length was promised.
                if (count <= 0) return;
                if (!send_all(socket, chunk.data(), static_cast<std::size_t>(count))) return;
                offset += static_cast<std::uint64_t>(count);
                left -= static_cast<std::uint64_t>(count);
            }
        }
        if (!keep_alive) {
            ::shutdown(socket, SHUT_WR);
            return;
        }
    }
}

}  // namespace shell
