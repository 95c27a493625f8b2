#pragma once
// Child processes without a shell: arguments as a vector, standard input /dev/null, every
// descriptor of ours closed in the child, output pipes drained together, exit status or
// signal, an optional time limit. A child is always reaped. Each child leads a process group
// of its own and is known to RunningChildren until it is reaped, so the application can
// stop every child when it ends. Children also end when this process ends however it ends,
// a kill included (base/process/spawner.hpp).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace base {

/** The most of one output stream that a child's outcome keeps, by default. */
inline constexpr std::size_t kKeptOutputBytes = 16u * 1024 * 1024;
/** The longest line handed on, by default; the rest of a longer line is read and dropped. */
inline constexpr std::size_t kKeptLineBytes = 1024u * 1024;

struct ChildOptions {
    std::filesystem::path program;           // absolute path of the executable
    std::vector<std::string> arguments;      // argv[1..]; argv[0] is the program path
    std::optional<std::filesystem::path> working_folder;
    /** Variables set or replaced in the child's environment. */
    std::map<std::string, std::string> set_environment;
    /** Variables removed from the child's environment. */
    std::vector<std::string> unset_environment;
    /** Killed (SIGKILL) after this long; the outcome then says `timed_out`. */
    std::optional<std::chrono::milliseconds> time_limit;
    /** Where the child's standard output and standard error go. */
    enum class Output { Capture, Discard };
    /** `Discard` gives the child /dev/null for both, so nothing needs reading. */
    Output output = Output::Capture;
    /**
     * What is kept of each captured stream (the outcome's texts, `standard_output()`); the
     * rest is still read, so the child never stalls on a full pipe, and dropped, so a child
     * that floods its pipes costs bounded memory.
     */
    std::size_t kept_output_bytes = kKeptOutputBytes;
    /** For `run_child_lines`: the longest line delivered; the rest of a longer one is dropped. */
    std::size_t kept_line_bytes = kKeptLineBytes;
};

struct ChildOutcome {
    std::optional<int> exit_status;    // set when the child exited
    std::optional<int> signal_number;  // set when a signal ended it
    bool timed_out = false;
    /** errno when waiting for the child failed; the child's end is then unknown. */
    std::optional<int> wait_error_number;
    std::string standard_output;
    std::string standard_error;

    bool succeeded() const { return exit_status && *exit_status == 0; }
    /** "exit status 3", "signal 9", for messages. */
    std::string describe() const;
};

// Starting fails with the operating-system error's text alone (os_error_text), so callers
// put their own lead-in before it.

/** Runs the child to its end, collecting both outputs. Fails only when it cannot start. */
Result<ChildOutcome> run_child(const ChildOptions& options);

/** Which stream a line came from. */
enum class Stream { Output, Error };

/**
 * Runs the child to its end, handing every complete line (without its "\n"; a final
 * unterminated line too) to `on_line` as it arrives; the outcome's output texts stay empty.
 * A line longer than `kept_line_bytes` arrives cut to that length. `on_line` runs on the
 * calling thread.
 */
Result<ChildOutcome> run_child_lines(const ChildOptions& options,
                                     const std::function<void(Stream stream, const std::string& line)>& on_line);

/** The read ends of a child's output pipes; empty where there is none. */
struct OutputPipes {
    UniqueFd standard_output;
    UniqueFd standard_error;
};

/** A running child that the caller watches (non-blocking wait, kill). Reaped on destruction. */
class Child {
public:
    static Result<Child> start(const ChildOptions& options);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    /** Kills (SIGKILL) and reaps a child that is still running. */
    ~Child();

    pid_t pid() const { return pid_; }
    /** Reads what is available on both pipes without blocking; returns whether the child ended. */
    bool poll();
    /** Waits until the child ends (draining both pipes) and returns its outcome. */
    ChildOutcome wait();
    void kill();
    /**
     * Hands both output pipes to the caller, who reads them (blocking reads; the descriptors
     * are in blocking mode). From then on this Child reads neither pipe, but still waits for,
     * kills and reaps the child. Take them before the first `poll`, or what that read stays
     * in `standard_output()` and `standard_error()`. Both are empty when the output was
     * discarded or the pipes were already taken.
     */
    OutputPipes take_output_pipes();
    /** Output gathered so far (not cleared). */
    const std::string& standard_output() const { return outcome_.standard_output; }
    const std::string& standard_error() const { return outcome_.standard_error; }

private:
    friend Result<ChildOutcome> run_child_lines(
        const ChildOptions& options, const std::function<void(Stream stream, const std::string& line)>& on_line);
    /** Receives output as it is read instead of the outcome's texts (line delivery). */
    using Sink = std::function<void(Stream stream, const char* data, std::size_t size)>;

    Child() = default;
    /** Reads what the pipes hold, waiting at most `timeout` for something to happen. */
    void pump(std::chrono::milliseconds timeout);
    void reap();
    void check_deadline();
    void take(Stream stream, const char* data, std::size_t size);
    void release() noexcept;
    void close_pipes();
    Sink sink_;
    pid_t pid_ = -1;
    UniqueFd pid_fd_;
    UniqueFd output_fd_;
    UniqueFd error_fd_;
    bool reaped_ = false;
    ChildOutcome outcome_;
    std::size_t kept_output_bytes_ = kKeptOutputBytes;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace base
