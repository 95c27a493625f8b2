#pragma once
// The speech tool as a child whose two output pipes belong to the caller: each pipe is read
// by its own thread while the job thread handles the lines, so progress reaches the page
// the moment the tool prints it and neither pipe can fill up and stall the tool.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/process/child_process.hpp"
#include "base/result.hpp"

namespace media {

/** One line of the tool's output; never empty. */
struct OutputLine {
    bool from_standard_error = false;
    std::string text;  // bytes that are not valid UTF-8 replaced
};

/** An unbounded channel of lines with any number of senders and one receiver. */
class LineChannel {
public:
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

private:
    friend class Sender;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<OutputLine> lines_;
    int senders_ = 0;
};

/**
 * Starts a thread that reads `pipe` (owned from now on, closed at its end) and sends every
 * line to `sender`; lines end at "\r" or "\n", and an unfinished last line is sent at the end.
 */
std::thread drain_whisper_stream(int pipe, LineChannel::Sender sender, bool standard_error);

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
 * declare `readers` before the child. Fails with the operating-system error text.
 */
base::Result<base::Child> start_speech_tool(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::shared_ptr<LineChannel>& channel, ReaderThreads& readers);

}  // namespace media
