#pragma once
// The speech tool as a child whose two output pipes belong to the caller: each pipe is read
// by its own thread while the job thread handles the lines, so progress reaches the page
// the moment the tool prints it and neither pipe can fill up and stall the tool.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/process/child_process.hpp"
#include "base/result.hpp"

namespace media {

/** One line of the tool's output; never empty. */
struct OutputLine {
    bool from_standard_error = false;
    std::string text;  // bytes that are not valid UTF-8 replaced
};

/**
 * A channel of lines with any number of senders and one receiver. It holds at most about
 * `capacity` bytes (each line counts its text and a fixed share for its bookkeeping; one
 * line always fits an empty channel): a sender waits while it is full, so a tool that prints
 * faster than the job reads is slowed down (its pipe fills) instead of growing the queue.
 * Once the receiver closes it, sending drops the line at once, so a reader thread never
 * waits for a job that has gone.
 */
class LineChannel {
public:
    static constexpr std::size_t kDefaultCapacity = 4u * 1024 * 1024;
    static constexpr std::size_t kLineOverhead = 64;
    explicit LineChannel(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    class Sender {
    public:
        explicit Sender(std::shared_ptr<LineChannel> channel);
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender&&) = delete;
        Sender(const Sender&) = delete;
        ~Sender();
        void send(OutputLine line);

    private:
        std::shared_ptr<LineChannel> channel_;
    };

    /** The next line, or nothing once every sender is gone and every line was taken. */
    std::optional<OutputLine> receive();
    /** What `receive_within` found: a line, no line within the wait, or the channel's end. */
    struct Received {
        std::optional<OutputLine> line;
        bool timed_out = false;
    };
    /** Like `receive`, but gives up after `wait` without a line (`timed_out`). */
    Received receive_within(std::chrono::milliseconds wait);
    /** The receiver takes no more lines: what is queued is dropped, later sends too. */
    void close();

private:
    friend class Sender;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<OutputLine> lines_;
    std::size_t queued_bytes_ = 0;
    std::size_t capacity_;
    int senders_ = 0;
    bool closed_ = false;
};

/** Closes the channel when the job's receiving loop is left, whichever way it is left. */
class ChannelCloser {
public:
    explicit ChannelCloser(std::shared_ptr<LineChannel> channel) : channel_(std::move(channel)) {}
    ChannelCloser(const ChannelCloser&) = delete;
    ChannelCloser& operator=(const ChannelCloser&) = delete;
    ~ChannelCloser() { channel_->close(); }

private:
    std::shared_ptr<LineChannel> channel_;
};

/**
 * Starts a thread that reads `pipe` (closed at its end) and sends every
 * line to `sender`; lines end at "\r" or "\n", and an unfinished last line is sent at the end.
 * A line longer than `base::kKeptLineBytes` is sent cut to that length; the rest of it is read
 * and dropped.
 */
std::thread drain_whisper_stream(base::UniqueFd pipe, LineChannel::Sender sender, bool standard_error);

/** Joins the reader threads when the job leaves, whichever way it leaves. */
class ReaderThreads {
public:
    ReaderThreads() = default;
    ReaderThreads(const ReaderThreads&) = delete;
    ReaderThreads& operator=(const ReaderThreads&) = delete;
    ~ReaderThreads() { join(); }
    void add(std::thread thread) { threads_.push_back(std::move(thread)); }
    void join() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    std::vector<std::thread> threads_;
};

/**
 * Starts `program` with /dev/null as input and one reader thread per output pipe, added to
 * `readers`, each sending its lines to `channel`. The returned child is killed and reaped if
 * it is dropped before its `wait`, which ends both pipes so that the readers can be joined:
 * declare `readers` before the child, and a `ChannelCloser` after it, so that no reader
 * waits on a full channel that nobody reads. Fails with the operating-system error text.
 */
base::Result<base::Child> start_speech_tool(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::shared_ptr<LineChannel>& channel, ReaderThreads& readers);

}  // namespace media
