/*
 * Serves files of the disk over loopback HTTP to clients whose address carries a random token.
 * start() makes the token, opens the listener and hands base/net two callbacks: leave_gate judges
 * the first request head, and serve handles that request and the later ones of the connection.
 * Both lead to answer, which checks the request, opens the file and writes head and body; its
 * result tells whether the connection may carry another request. The port, token and host text are
 * set in the constructor and only read afterwards, so the serving threads share them without a
 * lock.
 */
#include "shell/media_server.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "base/crypto/random_token.hpp"
#include "base/net/http_message.hpp"
#include "base/text/number_text.hpp"
#include "base/text/trim.hpp"

namespace shell {

namespace fs = std::filesystem;
using base::net::Connection;
using base::net::HeaderField;
using base::net::kSpaceOrTab;

namespace {

// Bounds the first head at the gate and each later head in serve alike; a longer one is answered
// with 431.
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxConnections = 32;  // serving slots, for connections that showed the token
constexpr std::size_t kMaxWaiting = 256;     // at the gate; more wait in the listening queue
// A new connection must send its whole first request head in this time, and a kept-alive
// connection the rest of a request once its first byte came.
constexpr std::chrono::milliseconds kHeaderDeadline{5'000};
constexpr std::chrono::milliseconds kIdleDeadline{30'000};    // a kept-alive connection may wait this long for the next
constexpr std::chrono::milliseconds kSendTimeout{30'000};     // a reader that takes nothing for this long is dropped
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kTokenBytes = 16;

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Gives nothing for a cut-off or non-hexadecimal escape. A "+" stays a plus, since this is a path
// and not form data.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two digits must follow: for "%4", 0 + 2 >= 2 refuses the text before from_chars could
        // read past its end.
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        const auto [end, failure] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars stops at a foreign character without an error once it has a digit, so "%4G"
        // is caught by the end check alone.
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

}  // namespace

std::string percent_encode_path(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    // The unsigned type matters: 0xC3 must give digits[12] and digits[3], "%C3", while a negative
    // char would index before the table.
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

// A header it cannot use yields the default Whole, so it is ignored and not refused. Only a
// readable range that covers no byte of the file is Unsatisfiable.
ByteRange parse_range(std::string_view header, std::uint64_t size) {
    header = base::trim(header, kSpaceOrTab);
    if (header.substr(0, 6) != "bytes=") return {};
    std::string_view spec = base::trim(header.substr(6), kSpaceOrTab);
    if (spec.find(',') != std::string_view::npos) return {};
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view first_text = base::trim(spec.substr(0, dash), kSpaceOrTab);
    const std::string_view last_text = base::trim(spec.substr(dash + 1), kSpaceOrTab);
    if (first_text.empty()) {
        // A suffix: the last N bytes.
        const auto count = base::parse_unsigned(last_text);
        if (!count) return {};
        // An empty file must leave here, since size - 1 would wrap around below.
        if (*count == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable};
        // For 1000 bytes, "-100" gives 900 to 999; "-5000" is cut to 1000, so the subtraction
        // stops at 0.
        const std::uint64_t length = std::min(*count, size);
        return {ByteRange::Kind::Part, size - length, size - 1};
    }
    const auto first = base::parse_unsigned(first_text);
    if (!first) return {};
    // The 0 for an empty file only avoids a wrap; the size check below then refuses the range.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = base::parse_unsigned(last_text);
        // The end is compared as given, before it is cut. For 1000 bytes, "1500-2000" must be
        // unsatisfiable, but its cut end 999 would make it look reversed.
        if (!given || *given < *first) return {};
        last = std::min(*given, last);
    }
    if (*first >= size) return {ByteRange::Kind::Unsatisfiable};
    return {ByteRange::Kind::Part, *first, last};
}


namespace {

// An answer without a body, after which the connection ends.
bool refuse(Connection& connection, int status, const char* reason, std::vector<HeaderField> extra = {}) {
    std::vector<HeaderField> fields{{"Content-Length", "0"}};
    for (HeaderField& field : extra) fields.push_back(std::move(field));
    fields.push_back({"Cache-Control", "no-store"});
    fields.push_back({"Connection", "close"});
    // The result of the write does not matter, as the connection ends either way.
    connection.write_all(base::net::response_head(status, reason, fields));
    return false;
}

// Whether the target (its query and fragment cut off) starts with "/<token>/" and names more.
bool shows_token(std::string_view target, std::string_view token) {
    target = target.substr(0, target.find_first_of("?#"));
    const std::string prefix = "/" + std::string(token) + "/";
    // The size test comes first, so the comparison reads only bytes the target has. CRYPTO_memcmp
    // takes the same time wherever the bytes differ, so its duration does not tell how much of a
    // guessed token fits.
    return target.size() > prefix.size() && CRYPTO_memcmp(target.data(), prefix.data(), prefix.size()) == 0;
}

// The file an address names: the target after the run's token, percent-decoded.
std::optional<fs::path> file_of(std::string target, std::string_view token) {
    // The cut comes before decoding, so an encoded "%3F" or "%23" stays part of the file name.
    if (const auto cut = target.find_first_of("?#"); cut != std::string::npos) target.erase(cut);
    const std::string prefix = "/" + std::string(token) + "/";
    // An empty path makes answer reply 404, while no value makes it reply 400.
    if (!shows_token(target, token)) return fs::path();  // not one of our addresses
    // One less than the prefix keeps the slash after the token as the root: "/<token>/home/a.wav"
    // gives "/home/a.wav".
    const auto decoded = percent_decode(std::string_view(target).substr(prefix.size() - 1));
    // open takes a C string, so with an encoded NUL "/a.wav%00.txt" would name "/a.wav".
    if (!decoded || decoded->find('\0') != std::string::npos || decoded->front() != '/') return std::nullopt;
    return fs::path(*decoded);
}

// Sends the bytes a range names; false when the connection must end (the client went away,
// or the file shrank below the length already promised).
bool send_bytes(Connection& connection, int file, std::uint64_t offset, std::uint64_t length) {
    // One buffer serves the whole transfer, so memory stays at 64 KiB however large the file is.
    std::vector<char> chunk(kChunkBytes);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
        const ssize_t count = ::pread(file, chunk.data(), want, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        if (!connection.write_all(std::string_view(chunk.data(), static_cast<std::size_t>(count)))) return false;
        // A short read only moves the offset on; the next round asks for the rest.
        offset += static_cast<std::uint64_t>(count);
        length -= static_cast<std::uint64_t>(count);
    }
    return true;
}

}  // namespace

base::Result<std::unique_ptr<MediaServer>> MediaServer::start() {
    auto token = base::random_token(kTokenBytes);
    if (!token) return base::error("The local media server could not make its address.");
    auto listener = base::net::Listener::open_loopback(0);
    if (!listener) return base::error(listener.error());
    // The listener is opened first because port 0 lets the system choose, and the Host text needs
    // the chosen port.
    std::unique_ptr<MediaServer> server(new MediaServer(listener->port(), std::move(*token)));
    // The callbacks keep the object's bare address, which stays the same when the unique_ptr is
    // moved to the caller.
    MediaServer* raw = server.get();
    auto serving = base::net::Server::start(
        std::move(*listener), {kMaxHeaderBytes, kHeaderDeadline, kMaxWaiting, kSendTimeout},
        base::net::ThreadPerConnection{kMaxConnections},
        {.at_gate =
             [raw](Connection& connection, base::net::ReadOutcome& head) { return raw->leave_gate(connection, head); },
         .serve =
             [raw](Connection& connection, base::net::ReadOutcome& head) {
                 raw->serve(connection, head.bytes);
                 return base::net::kDrainTime;
             }});
    if (!serving) return base::error(serving.error());
    // A connection may be served before this assignment, so the callbacks must not use server_.
    server->server_ = std::move(*serving);
    return server;
}

MediaServer::MediaServer(std::uint16_t port, std::string token)
    : port_(port), token_(std::move(token)), host_("127.0.0.1:" + std::to_string(port)) {}

MediaServer::~MediaServer() { server_.reset(); }

std::string MediaServer::base_address() const { return "http://" + host_ + "/" + token_; }

std::string MediaServer::address_of(const fs::path& path) const {
    return base_address() + percent_encode_path(path.native());
}

bool MediaServer::leave_gate(Connection& connection, base::net::ReadOutcome& head) {
    switch (head.end) {
        case base::net::ReadEnd::TooLarge:
            refuse(connection, 431, "Request Header Fields Too Large");
            return false;
        case base::net::ReadEnd::Complete: {
            // Only a request that shows the token takes a serving slot.
            const auto request = base::net::parse_request_head(head.bytes);
            // file_of tests the token again, because later requests on a kept connection do not
            // pass the gate.
            if (request && shows_token(request->target, token_)) return true;
            answer(connection, head.bytes);  // refused at once: it names none of our files
            return false;
        }
        case base::net::ReadEnd::TimedOut:  // the head did not arrive in time: dropped unanswered
        case base::net::ReadEnd::Closed:
        case base::net::ReadEnd::Failed:
            return false;
    }
    return false;
}

void MediaServer::serve(Connection& connection, std::string_view first_head) {
    if (!answer(connection, first_head)) return;
    // The first byte of a later request may take the idle time, the rest of its head the header deadline.
    while (connection.await_input(kIdleDeadline)) {
        // The deadline is a point in time and not a pause between bytes, so a head that trickles
        // in does not extend it.
        connection.set_deadline(std::chrono::steady_clock::now() + kHeaderDeadline);
        const base::net::ReadOutcome head = connection.read_head(kMaxHeaderBytes);
        // Lifted so that the limit for the head does not stay on for the answer and the next idle
        // wait.
        connection.set_deadline(std::nullopt);
        if (head.end == base::net::ReadEnd::TooLarge) {
            refuse(connection, 431, "Request Header Fields Too Large");
            return;
        }
        if (!head.complete() || !answer(connection, head.bytes)) return;
    }
}

// The first check that fails decides the status: request line, host, body, method, address, file,
// then range. No part of a successful reply is written before all of them have passed.
bool MediaServer::answer(Connection& connection, std::string_view head) {
    const auto request = base::net::parse_request_head(head);
    if (!request || (request->version != "HTTP/1.1" && request->version != "HTTP/1.0")) {
        return refuse(connection, 400, "Bad Request");
    }
    // The port is part of the text compared. A missing Host header is unequal as well, so it is
    // refused too.
    if (request->field("host") != host_) return refuse(connection, 421, "Misdirected Request");
    // Bodies are not read here, so a request that announces one is refused; otherwise its bytes
    // could be taken for the next request's head.
    if (request->field("content-length").value_or("0") != "0" || request->field("transfer-encoding")) {
        return refuse(connection, 400, "Bad Request");
    }
    const bool head_only = request->method == "HEAD";
    if (request->method != "GET" && !head_only) {
        return refuse(connection, 405, "Method Not Allowed", {{"Allow", "GET, HEAD"}});
    }
    const std::string connection_field = lower(request->field("connection").value_or(""));
    // HTTP/1.1 keeps the connection unless told to close it, and HTTP/1.0 closes it unless asked
    // to keep it.
    const bool keep_alive =
        request->version == "HTTP/1.1" ? connection_field != "close" : connection_field == "keep-alive";

    const auto path = file_of(request->target, token_);
    if (!path) return refuse(connection, 400, "Bad Request");
    if (path->empty()) return refuse(connection, 404, "Not Found");
    // Non-blocking, so that opening a FIFO or a device never waits for a writer.
    const base::UniqueFd file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Saved at once, before a later call can change errno.
    const int open_error = errno;
    struct stat info {};
    // The type is read from the open descriptor and not from the path, so the file checked is the
    // one sent even if the path is replaced meanwhile. Folders and FIFOs end here with 404.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (!file && open_error == EACCES) return refuse(connection, 403, "Forbidden");
        return refuse(connection, 404, "Not Found");
    }

    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const auto range_field = request->field("range");
    const ByteRange range = range_field ? parse_range(*range_field, size) : ByteRange{};
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        return refuse(connection, 416, "Range Not Satisfiable",
                      {{"Content-Range", "bytes */" + std::to_string(size)}, {"Accept-Ranges", "bytes"}});
    }
    const bool part = range.kind == ByteRange::Kind::Part;
    const std::uint64_t first = part ? range.first : 0;
    // The last byte is inclusive: 10 to 19 gives 19 - 10 + 1 = 10 bytes.
    const std::uint64_t length = part ? range.last - range.first + 1 : size;
    std::vector<HeaderField> fields{{"Content-Type", content_type_of(*path)}, {"Content-Length", std::to_string(length)}};
    if (part) {
        fields.push_back({"Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                               "/" + std::to_string(size)});
    }
    fields.push_back({"Accept-Ranges", "bytes"});
    fields.push_back({"Cache-Control", "no-store"});
    fields.push_back({"Connection", keep_alive ? "keep-alive" : "close"});
    if (!connection.write_all(base::net::response_head(part ? 206 : 200, part ? "Partial Content" : "OK", fields))) {
        return false;
    }
    // HEAD stops after the same fields a GET would get. A failed send must end the connection,
    // since the client still counts on the promised bytes and would take a next reply for them.
    if (!head_only && !send_bytes(connection, file.get(), first, length)) return false;
    return keep_alive;
}

}  // namespace shell
