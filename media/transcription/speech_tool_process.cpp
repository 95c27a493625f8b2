/*
 * Carries a child process's output to a receiver as lines through a queue of bounded size. One
 * reader thread for each pipe cuts the bytes into lines and sends them, waiting when the queue is
 * full. Senders and receivers wait on the same condition variable, so changes that may free one of
 * them wake all. The stream ends when the last sender is gone and the queue is empty, or at once
 * when the channel is closed.
 */
#include "media/transcription/speech_tool_process.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/files/utf8.hpp"

namespace media {

LineChannel::Sender::Sender(std::shared_ptr<LineChannel> channel) : channel_(std::move(channel)) {
    std::lock_guard lock(channel_->mutex_);
    ++channel_->senders_;
}

// A sender that was moved from holds no channel and must not lower the count a second time.
LineChannel::Sender::~Sender() {
    if (!channel_) return;
    {
        std::lock_guard lock(channel_->mutex_);
        --channel_->senders_;
    }
    channel_->changed_.notify_all();
}

void LineChannel::Sender::send(OutputLine line) {
    LineChannel& channel = *channel_;
    const std::size_t cost = line.text.size() + LineChannel::kLineOverhead;
    {
        std::unique_lock lock(channel.mutex_);
        channel.changed_.wait(lock, [&] {
            // An empty queue takes a line of any size; otherwise one costing more than the
            // capacity would wait forever.
            return channel.closed_ || channel.lines_.empty() || channel.queued_bytes_ + cost <= channel.capacity_;
        });
        if (channel.closed_) return;
        channel.queued_bytes_ += cost;
        channel.lines_.push_back(std::move(line));
    }
    channel.changed_.notify_all();
}

std::optional<OutputLine> LineChannel::receive() {
    std::optional<OutputLine> line;
    {
        std::unique_lock lock(mutex_);
        // Lines still queued when the last sender goes are delivered first; after close() nothing
        // more is.
        changed_.wait(lock, [&] { return !lines_.empty() || senders_ == 0 || closed_; });
        if (lines_.empty() || closed_) return std::nullopt;
        line = std::move(lines_.front());
        lines_.pop_front();
        queued_bytes_ -= line->text.size() + kLineOverhead;
    }
    changed_.notify_all();  // a sender may wait for room
    return line;
}

// There are three answers: a line, timed_out, or neither, which means the stream has ended.
LineChannel::Received LineChannel::receive_within(std::chrono::milliseconds wait) {
    Received received;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, wait, [&] { return !lines_.empty() || senders_ == 0 || closed_; })) {
            received.timed_out = true;
            return received;
        }
        if (lines_.empty() || closed_) return received;
        received.line = std::move(lines_.front());
        lines_.pop_front();
        queued_bytes_ -= received.line->text.size() + kLineOverhead;
    }
    changed_.notify_all();  // a sender may wait for room
    return received;
}

// Waiting senders wake and drop their line, and later sends return at once, so the readers go on
// emptying the pipes and the child does not block on a full one.
void LineChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        lines_.clear();
        queued_bytes_ = 0;
    }
    changed_.notify_all();
}

std::thread drain_whisper_stream(base::UniqueFd pipe, LineChannel::Sender sender, bool standard_error) {
    return std::thread([pipe = std::move(pipe), sender = std::move(sender), standard_error]() mutable {
        char buffer[8192];
        std::string line;
        auto finish_line = [&] {
            if (line.empty()) return;  // a separator after an empty line
            // Repaired only once the line is whole, because a character may be split between two
            // reads.
            sender.send(OutputLine{standard_error, base::repair_utf8(line)});
            line.clear();
        };
        while (true) {
            const ssize_t got = ::read(pipe.get(), buffer, 1024);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // the end of the pipe, or a read error that ends it
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\r' || buffer[i] == '\n') finish_line();
                else if (line.size() < base::kKeptLineBytes) line += buffer[i];
            }
        }
        finish_line();
        pipe.reset();
    });
}

base::Result<base::Child> start_speech_tool(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            const std::shared_ptr<LineChannel>& channel, ReaderThreads& readers) {
    base::ChildOptions options;
    options.program = program;
    options.arguments = arguments;
    base::Child child = OV_TRY(base::Child::start(options));
    base::OutputPipes pipes = child.take_output_pipes();
    // The senders are counted here, before the threads run, so a receiver that starts after this
    // function returns cannot mistake a slow thread start for the end.
    readers.add(drain_whisper_stream(std::move(pipes.standard_output), LineChannel::Sender(channel), false));
    readers.add(drain_whisper_stream(std::move(pipes.standard_error), LineChannel::Sender(channel), true));
    return child;
}

}  // namespace media
