#pragma once
// One accepted connection of a loopback server. Every wait for the client is bounded twice:
// by a limit on each single wait and by an optional deadline for the whole connection (or
// for one phase of it), so a client that trickles a byte at a time cannot hold it longer
// than the deadline. The request head is read up to an exact byte limit; what arrives after
// it stays for the next read (a body, or the next request on a kept connection). Writes
// never raise SIGPIPE, and closing lets the client read the answer before the connection
// goes.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/unique_fd.hpp"

namespace base::net {

using Clock = std::chrono::steady_clock;

/** How long closing waits, at the most, for the client to end its side. */
inline constexpr std::chrono::milliseconds kDrainTime{500};

/** How a read ended. */
enum class ReadEnd {
    Complete,
    TooLarge,  // the head reached its limit without its blank line
    Closed,    // the client ended its side (or the connection was interrupted)
    TimedOut,  // a single wait or the deadline passed
    Failed,    // any other error of the socket
};

struct ReadOutcome {
    ReadEnd end = ReadEnd::Complete;
    std::string bytes;  // when complete: what was read
    bool complete() const { return end == ReadEnd::Complete; }
};

class Connection {
public:
    /** `wait_limit`: the longest single wait for the client to send or to take bytes. */
    Connection(UniqueFd socket, std::chrono::milliseconds wait_limit);
    Connection(Connection&&) = default;
    Connection& operator=(Connection&&) = default;

    int fd() const { return socket_.get(); }

    /** From now on every wait also ends at `deadline` (none: only the single-wait limit). */
    void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }

    /**
     * Whether the client sends something (or has sent something not yet read) within
     * `patience`, the deadline aside. An end or an error of the connection counts too: the
     * next read reports it.
     */
    bool await_input(std::chrono::milliseconds patience);

    /**
     * The request head: every byte up to and including the first CR LF CR LF, which must lie
     * within the first `limit` bytes. Never reads more than `limit` bytes for it, so a head
     * of exactly `limit` bytes is complete and one byte more is TooLarge.
     */
    ReadOutcome read_head(std::size_t limit);

    /** Exactly `count` bytes (a body of known length), the ones left after the head first. */
    ReadOutcome read_exact(std::size_t count);

    /** Receives until at least `count` bytes wait unread (none taken): how that ended. */
    ReadEnd gather(std::size_t count);

    /** How many received bytes wait unread. */
    std::size_t buffered() const { return buffer_.size(); }

    /** Sends every byte, or fails (the client went away, stopped taking bytes, or an error). */
    bool write_all(std::string_view bytes);

    /** Whether an answer has been sent, whole or in part: closing it must then drain. */
    bool answered() const { return answered_; }

    /**
     * Wakes every wait on this connection, from another thread: reads end as Closed, writes
     * fail. The descriptor stays open until the connection is closed or destroyed.
     */
    void interrupt();

    /**
     * Shuts down writing, then reads and drops what the client still sends until it ends
     * its side or `drain` has passed, then closes. Closing with unread input would reset the
     * connection, and the client could lose the answer it has not read yet.
     */
    void close(std::chrono::milliseconds drain = kDrainTime);

    /**
     * The first step of closing, for a drain that a watcher of many connections runs
     * without waiting: shuts down writing (the client then reads the answer to its end) and
     * forgets what was received but not taken.
     */
    void end_writing();

    /**
     * After `end_writing`: reads and drops what the client has sent by now, without
     * waiting, at most `budget` bytes in all (the bytes dropped are taken from it). Whether
     * the drain is over: the client ended its side, the connection failed, or the budget is
     * spent. Then only closing is left.
     */
    bool drop_arrived(std::size_t& budget);

private:
    enum class Wait { Ready, TimedOut, Failed };
    Wait wait_for(short events, std::optional<Clock::time_point> until);
    /** Appends at most `most` bytes from the socket to the buffer. */
    ReadEnd receive(std::size_t most);

    UniqueFd socket_;
    std::chrono::milliseconds wait_limit_;
    std::optional<Clock::time_point> deadline_;
    std::string buffer_;  // received, not yet taken
    bool answered_ = false;
};

}  // namespace base::net
