/*
 * Runs one blocking HTTPS transfer per call and sends the body to a string or a file descriptor.
 * Both entry points set up a Transfer and hand it to perform, which passes it to curl as the user
 * pointer of both callbacks. The callbacks stop a transfer through their return value and leave
 * the reason in the Transfer. perform reads those flags afterwards to choose the error text.
 */
#include "updater/https_fetch.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "base/os_error.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// curl's global set-up must happen once before any handle is made; call_once makes concurrent
// first downloads wait for it.
void initialise_once() {
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Watches a transfer's rate over the last period: samples of the bytes received so far, the
// oldest one at least a period old once the transfer has run that long. Samples are kept
// at most a thirtieth of the period apart, so a fast transfer keeps a few dozen.
class LowSpeedWatch {
public:
    explicit LowSpeedWatch(const LowSpeedLimit& limit) : limit_(limit) {
        // The first sample is taken at construction with zero bytes, so time spent connecting
        // counts towards the period.
        if (active()) samples_.push_back({Clock::now(), 0});
    }

    bool active() const { return limit_.bytes_per_second > 0 && limit_.period.count() > 0; }

    /** True once fewer than the limit's bytes have arrived over the last whole period. */
    bool stalled(std::uint64_t received) {
        if (!active()) return false;
        const auto now = Clock::now();
        // With a period of 60 s, a new sample is added only when the last one is at least 2 s old.
        if (now - samples_.back().time >= limit_.period / 30) samples_.push_back({now, received});
        // Samples are dropped from the front while the next one is also outside the window. What
        // stays in front is the newest sample at least a whole period old.
        const auto window_start = now - limit_.period;
        while (samples_.size() >= 2 && samples_[1].time <= window_start) samples_.pop_front();
        // A front sample inside the window means the transfer has not yet run for a whole period,
        // so it cannot be judged.
        if (samples_.front().time > window_start) return false;
        const auto seconds = std::chrono::duration<double>(now - samples_.front().time).count();
        // The real age of the sample is used, not the nominal period: at 1000 bytes a second and a
        // sample 61 s old, fewer than 61000 new bytes count as a stall.
        return static_cast<double>(received - samples_.front().received) <
               static_cast<double>(limit_.bytes_per_second) * seconds;
    }

    std::string describe() const {
        return "The download stalled: less than " + std::to_string(limit_.bytes_per_second) +
               " bytes a second arrived for " + std::to_string(limit_.period.count()) + " s.";
    }

private:
    struct Sample {
        Clock::time_point time;
        std::uint64_t received;
    };
    LowSpeedLimit limit_;
    std::deque<Sample> samples_;
};

// Where a transfer's bytes go, and what it has seen so far.
struct Transfer {
    // The options are kept by pointer and must outlive the transfer. The caller then sets either
    // text or descriptor as the destination; on_body uses the descriptor only when text is null.
    explicit Transfer(const FetchOptions& given) : options(&given), low_speed(given.low_speed) {}
    const FetchOptions* options = nullptr;
    std::string* text = nullptr;
    int descriptor = -1;
    CURL* handle = nullptr;
    std::uint64_t received = 0;
    bool started = false;
    bool too_large = false;
    bool stalled = false;
    int write_error = 0;
    LowSpeedWatch low_speed;
};

// Reached from the first body chunk and again at the end of perform; the flag keeps on_start to
// one call per transfer.
void announce_start(Transfer& transfer) {
    if (transfer.started) return;
    transfer.started = true;
    if (!transfer.options->on_start) return;
    // curl reports -1 when the server announced no length, which is passed on as an empty
    // optional.
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.options->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                           : std::nullopt);
}

// curl treats a return value other than count as a write error and ends the transfer. The element
// size it passes is always 1, so count is the length in bytes.
size_t on_body(char* data, size_t, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    announce_start(transfer);
    // The chunk is counted before the limit is tested, so the one that crosses it is not stored.
    // With a limit of 100 and 60 bytes received, a chunk of 50 makes 110 and is refused whole.
    transfer.received += count;
    if (transfer.options->size_limit != 0 && transfer.received > transfer.options->size_limit) {
        transfer.too_large = true;
        return 0;
    }
    if (transfer.text != nullptr) {
        transfer.text->append(data, count);
    } else {
        std::size_t written = 0;
        // write may take only part of the chunk, and a signal may interrupt it before it takes
        // any; the loop carries on from what was written.
        while (written < count) {
            const ssize_t result = ::write(transfer.descriptor, data + written, count - written);
            if (result < 0 && errno == EINTR) continue;
            if (result < 0) {
                transfer.write_error = errno;
                return 0;
            }
            written += static_cast<std::size_t>(result);
        }
    }
    if (transfer.options->on_chunk) transfer.options->on_chunk(count);
    return count;
}

// Called by curl many times a second while bytes move, and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.options->cancelled != nullptr && transfer.options->cancelled->load()) return 1;
    // Cancelling and stalling both end in the same curl code, so the flag is what tells them apart
    // in perform.
    if (transfer.low_speed.stalled(transfer.received)) {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

base::Result<void> perform(const std::string& url, Transfer& transfer) {
    initialise_once();
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) return base::error("The download could not be prepared.");
    CURL* curl = handle.get();
    transfer.handle = curl;
    char message[CURL_ERROR_SIZE] = {};
    const FetchOptions& options = *transfer.options;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed up to five times, and the protocol restriction above applies to each
    // of them.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Turns an HTTP status of 400 or above into a failure, so an error page is not taken for the
    // requested body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvane updater");
    if (options.trusted_certificates) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.trusted_certificates->c_str());
        // Clearing the certificate folder leaves the given file as the source of trust; otherwise
        // curl's default folder could still be consulted.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (options.time_limit.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default in curl; without this line neither cancelling nor the
    // stall check would run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // The flags are read before the curl code because a stopped callback yields just a general
    // write or abort error. An abort with no stall flag is then a cancellation.
    if (transfer.too_large) return base::error("The download is larger than Orvane accepts.");
    if (transfer.write_error != 0) {
        return base::error("The download could not be saved: " + base::os_error_text(transfer.write_error));
    }
    if (transfer.stalled) return base::error(transfer.low_speed.describe());
    if (code == CURLE_ABORTED_BY_CALLBACK) return base::error("The download was stopped.");
    if (code != CURLE_OK) {
        // The error buffer holds the more specific text but can stay empty, in which case curl's
        // general text for the code is used.
        const std::string detail = message[0] != '\0' ? message : curl_easy_strerror(code);
        return base::error("The download from " + url + " failed: " + detail);
    }
    // An empty body never called the writer: its start is announced here.
    announce_start(transfer);
    return {};
}

}  // namespace

base::Result<std::string> fetch_text(const std::string& url, const FetchOptions& options) {
    std::string text;
    Transfer transfer(options);
    transfer.text = &text;
    OV_TRY_VOID(perform(url, transfer));
    return text;
}

base::Result<void> fetch_to_file(const std::string& url, const fs::path& file, const FetchOptions& options) {
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_CLOEXEC keeps the descriptor
    // out of child programs. Mode 0600 applies only when the file is created; an existing file
    // keeps its mode.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return base::error("The download could not be saved: " + base::os_error_text(errno));
    Transfer transfer(options);
    transfer.descriptor = descriptor;
    auto done = perform(url, transfer);
    // Success is reported only after the data has been flushed to disk. On failure the file stays
    // behind with whatever had been written, so removing it is up to the caller.
    if (done && ::fsync(descriptor) != 0) done = base::error("The download could not be saved: " + base::os_error_text(errno));
    ::close(descriptor);
    return done;
}

}  // namespace updater
