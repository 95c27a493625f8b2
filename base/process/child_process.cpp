/*
 * Starts a program with its output piped back, then drains the pipes and waits for its end on the
 * calling thread. Starting prepares the strings and descriptors, spawns through RunningChildren
 * and leaves a Child owning the pid and the read ends. Polling and waiting then combine the same
 * steps: kill an overdue child, move pipe bytes to the outcome or a sink, collect the exit status.
 * Once `reaped_` is set the pid may belong to another process, so every signal sent here is
 * guarded by it.
 */
#include "base/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "base/os_error.hpp"
#include "base/process/running_children.hpp"
#include "base/process/spawner.hpp"

extern char** environ;

namespace base {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Once the child has ended, a grandchild may still hold our pipes open; we stop listening
// after this long rather than wait for a process we never started.
constexpr milliseconds kAfterExitGrace{500};
// Without a process descriptor, how often a child whose pipes are closed is checked.
constexpr milliseconds kWaitTick{20};

// Both ends of a pipe, closed on exec.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> open_pipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return error(os_error_text(errno));
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

/** The parent's environment with the options' removals and replacements applied. */
std::vector<std::string> child_environment(const ChildOptions& options) {
    // Removal wins over setting: a name in both lists is absent from the child. With A=1 and B=2
    // inherited, A unset and B=3 and C=4 set, the child gets B=3 and C=4.
    std::set<std::string, std::less<>> removed(options.unset_environment.begin(), options.unset_environment.end());
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // The name ends at the first '=', so a value may contain more of them; an entry without
        // one counts as a name as a whole.
        std::string_view name = text.substr(0, text.find('='));
        if (removed.contains(name) || options.set_environment.contains(std::string(name))) continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : options.set_environment) {
        if (removed.contains(name)) continue;
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Builds the null-terminated array that exec expects. The pointers lead into `texts`, which must
// stay alive and unchanged for as long as they are used.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Clamped to what poll can take: a moment already past gives 0, one five minutes away gives 60000,
// and the caller's loop then asks again.
int milliseconds_until(Clock::time_point moment) {
    auto left = std::chrono::duration_cast<milliseconds>(moment - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

std::string ChildOutcome::describe() const {
    // A child killed at its time limit reads "signal 9" here; only `timed_out` tells it from
    // another kill.
    if (exit_status) return "exit status " + std::to_string(*exit_status);
    if (signal_number) return "signal " + std::to_string(*signal_number);
    if (wait_error_number) return "unknown end (" + os_error_text(*wait_error_number) + ")";
    return "still running";
}

Result<Child> Child::start(const ChildOptions& options) {
    const bool capture = options.output == ChildOptions::Output::Capture;
    // Both pipes stay empty when the output is discarded, and the later steps skip empty ones.
    Pipe output_pipe;
    Pipe error_pipe;
    if (capture) {
        output_pipe = OV_TRY(open_pipe());
        error_pipe = OV_TRY(open_pipe());
    }

    // The plan holds bare pointers into these locals, so they are built before the spawn and must
    // not change until it is over.
    std::string folder = options.working_folder ? options.working_folder->string() : std::string();
    std::string program = options.program.string();
    std::vector<std::string> argument_texts;
    argument_texts.reserve(options.arguments.size() + 1);
    argument_texts.push_back(program);
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = pointers_to(argument_texts);
    std::vector<std::string> environment_texts = child_environment(options);
    std::vector<char*> envp = pointers_to(environment_texts);

    SpawnPlan plan;
    plan.program = program.c_str();
    plan.arguments = argv.data();
    plan.environment = envp.data();
    plan.working_folder = options.working_folder ? folder.c_str() : nullptr;
    plan.standard_output = output_pipe.write.get();
    plan.standard_error = error_pipe.write.get();

    // Once the application has stopped its children (it is ending), nothing new starts.
    int spawned = ECANCELED;
    // When the registry refuses to start anything, the lambda does not run and `spawned` keeps
    // ECANCELED, which becomes the error returned below.
    const pid_t pid = RunningChildren::of_this_process().start([&]() -> pid_t {
        const Spawned started = spawn(plan);
        spawned = started.error_number;
        return started.pid;
    });
    // Our copies of the write ends must go, or the pipes would never reach their end after the
    // child has exited.
    output_pipe.write.reset();
    error_pipe.write.reset();
    if (spawned != 0) return error(os_error_text(spawned));

    Child child;
    child.pid_ = pid;
    child.output_fd_ = std::move(output_pipe.read);
    child.error_fd_ = std::move(error_pipe.read);
    // pump reads each pipe until EAGAIN; on a blocking descriptor that last read would hang while
    // the child is silent.
    for (const UniqueFd* pipe : {&child.output_fd_, &child.error_fd_}) {
        if (*pipe) ::fcntl(pipe->get(), F_SETFL, ::fcntl(pipe->get(), F_GETFL) | O_NONBLOCK);
    }
    // A process descriptor lets poll() wake when the child ends; without one (old kernels)
    // waiting falls back to short ticks. (Debian's glibc 2.36 header for pidfd_open lacks C
    // linkage, hence the system call.)
    child.pid_fd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (child.pid_fd_) ::fcntl(child.pid_fd_.get(), F_SETFD, FD_CLOEXEC);
    if (options.time_limit) child.deadline_ = Clock::now() + *options.time_limit;
    child.kept_output_bytes_ = options.kept_output_bytes;
    return child;
}

// The members' defaults (pid -1) make the release inside the assignment do nothing here.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    if (this == &other) return *this;
    // The child held so far is killed and reaped first; overwriting its pid would leave it running
    // with nobody to wait for it.
    release();
    // The source is left with pid -1 and marked as reaped, so its destructor touches no process.
    pid_ = std::exchange(other.pid_, -1);
    output_fd_ = std::move(other.output_fd_);
    error_fd_ = std::move(other.error_fd_);
    pid_fd_ = std::move(other.pid_fd_);
    reaped_ = std::exchange(other.reaped_, true);
    outcome_ = std::move(other.outcome_);
    deadline_ = std::exchange(other.deadline_, std::nullopt);
    kept_output_bytes_ = other.kept_output_bytes_;
    sink_ = std::move(other.sink_);
    return *this;
}

Child::~Child() { release(); }

void Child::release() noexcept {
    if (pid_ > 0 && !reaped_) {
        // Forgotten before the wait, because waitpid frees the number for reuse and the registry
        // must not hold a pid that may name a stranger. The blocking wait also stays outside the
        // registry this way; SIGKILL cannot be caught, so it ends without the child's cooperation.
        RunningChildren::of_this_process().forget(pid_);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    close_pipes();
    pid_fd_.reset();
}

void Child::close_pipes() {
    output_fd_.reset();
    error_fd_.reset();
}

void Child::take(Stream stream, const char* data, std::size_t size) {
    if (sink_) {
        sink_(stream, data, size);
    } else {
        std::string& kept = stream == Stream::Output ? outcome_.standard_output : outcome_.standard_error;
        // With a bound of 10 bytes, 8 kept and 5 arriving, 2 are appended and 3 dropped. Dropping
        // still counts as reading, so the pipe keeps emptying.
        if (kept.size() < kept_output_bytes_) kept.append(data, std::min(size, kept_output_bytes_ - kept.size()));
    }
}

void Child::pump(milliseconds timeout) {
    std::array<pollfd, 3> watched{};
    nfds_t count = 0;
    for (const UniqueFd* pipe : {&output_fd_, &error_fd_}) {
        if (*pipe) watched[count++] = pollfd{pipe->get(), POLLIN, 0};
    }
    if (!reaped_ && pid_fd_) watched[count++] = pollfd{pid_fd_.get(), POLLIN, 0};
    // With the pipes closed, taken or discarded and no process descriptor, poll would have nothing
    // to wait on; sleeping keeps wait's loop from spinning.
    if (count == 0) {
        if (timeout.count() > 0) std::this_thread::sleep_for(timeout);
        return;
    }
    int ready = ::poll(watched.data(), count, static_cast<int>(timeout.count()));
    if (ready <= 0) return;  // nothing yet, or EINTR: the caller loops

    std::array<char, 65536> buffer;
    for (nfds_t i = 0; i < count; ++i) {
        // Any event counts, not just POLLIN: a pipe whose writers are gone may report only
        // POLLHUP, and the read must then find its end. The process descriptor is there to wake
        // poll; reap deals with the exit itself.
        if (watched[i].revents == 0 || watched[i].fd == pid_fd_.get()) continue;
        UniqueFd& pipe = watched[i].fd == output_fd_.get() ? output_fd_ : error_fd_;
        Stream stream = &pipe == &output_fd_ ? Stream::Output : Stream::Error;
        // Reads until the pipe is empty, since Child::poll makes a single pass after the child's
        // end and would otherwise miss output beyond one buffer.
        while (true) {
            ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
            if (got > 0) {
                take(stream, buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            pipe.reset();  // end of the stream, or an error that ends it
            break;
        }
    }
}

// Never blocks: it runs under the registry's lock, which a stop at exit must be able to take.
void Child::reap() {
    if (reaped_ || pid_ <= 0) return;
    int status = 0;
    int wait_failure = 0;
    // The wait goes through the registry so that freeing the pid and dropping it from the list are
    // one step to a concurrent stop, which could otherwise signal a reused number.
    const pid_t ended = RunningChildren::of_this_process().reap(pid_, [&]() -> pid_t {
        pid_t reaped;
        do {
            reaped = ::waitpid(pid_, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        // Saved at once, before the registry's own work can change errno; it is used only when
        // waitpid failed.
        wait_failure = errno;
        return reaped;
    });
    // Zero means the child is still running. A failed wait, by contrast, counts as reaped, or wait
    // would loop forever on a child it cannot collect.
    if (ended == 0) return;
    reaped_ = true;
    pid_fd_.reset();
    if (ended < 0) {
        outcome_.wait_error_number = wait_failure;
    } else if (WIFEXITED(status)) {
        outcome_.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome_.signal_number = WTERMSIG(status);
    }
}

void Child::check_deadline() {
    if (!deadline_ || reaped_ || Clock::now() < *deadline_) return;
    ::kill(pid_, SIGKILL);
    outcome_.timed_out = true;
    // Cleared so that the kill happens once; the child still has to be reaped by the caller's next
    // steps.
    deadline_.reset();
}

bool Child::poll() {
    // A Child that was moved from has no process and reports itself as ended.
    if (pid_ <= 0) return true;
    check_deadline();
    pump(milliseconds(0));
    reap();
    // What the child wrote before it ended is still in the pipes.
    if (reaped_) pump(milliseconds(0));
    return reaped_;
}

// Loops in two phases. While the child runs, pump sleeps until output, exit or deadline; once it
// is reaped, only the pipes matter, and they are read to their end or until the grace runs out. A
// later call finds the child reaped and returns the same outcome.
ChildOutcome Child::wait() {
    if (pid_ <= 0) return outcome_;
    std::optional<Clock::time_point> stop_listening;
    while (true) {
        check_deadline();
        reap();
        bool pipes_open = output_fd_ || error_fd_;
        if (reaped_) {
            if (!pipes_open) break;
            // Set once, so a grandchild that keeps writing cannot extend it: with the end noticed
            // at 0 ms, the pipes are closed at about 500 ms, after one last read.
            if (!stop_listening) stop_listening = Clock::now() + kAfterExitGrace;
            if (Clock::now() >= *stop_listening) {
                pump(milliseconds(0));
                close_pipes();
                break;
            }
            pump(milliseconds(milliseconds_until(*stop_listening)));
            continue;
        }
        // -1 stands for no bound yet. Without a process descriptor and with 5 ms to the deadline,
        // the result is min(20, 5) = 5; with a descriptor and no deadline it becomes 60000, and
        // exit or output still wakes the poll earlier.
        int timeout = -1;
        if (!pid_fd_) timeout = static_cast<int>(kWaitTick.count());
        if (deadline_) {
            int until_deadline = milliseconds_until(*deadline_);
            timeout = timeout < 0 ? until_deadline : std::min(timeout, until_deadline);
        }
        if (timeout < 0) timeout = 60'000;
        pump(milliseconds(timeout));
    }
    return outcome_;
}

void Child::kill() {
    // Only sends the signal: the child remains to be reaped by poll, wait or the destructor, and
    // `timed_out` stays false.
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

OutputPipes Child::take_output_pipes() {
    // Moving leaves both members empty, so from here on pump watches just the process descriptor.
    OutputPipes pipes{std::move(output_fd_), std::move(error_fd_)};
    // The Child reads its pipes without blocking; the caller's readers wait for data instead.
    for (const UniqueFd* pipe : {&pipes.standard_output, &pipes.standard_error}) {
        if (*pipe) ::fcntl(pipe->get(), F_SETFL, ::fcntl(pipe->get(), F_GETFL) & ~O_NONBLOCK);
    }
    return pipes;
}

Result<ChildOutcome> run_child(const ChildOptions& options) {
    Child child = OV_TRY(Child::start(options));
    return child.wait();
}

Result<ChildOutcome> run_child_lines(const ChildOptions& options,
                                     const std::function<void(Stream stream, const std::string& line)>& on_line) {
    Child child = OV_TRY(Child::start(options));
    // Per stream, the start of the line being read: at most `kept_line_bytes` of it are kept.
    std::array<std::string, 2> pending;
    // Kept apart from the text, which is also empty when the limit is 0. After "a\n" nothing is
    // pending and no extra empty line is delivered; after "a\nb" the "b" still is.
    std::array<bool, 2> begun{false, false};  // whether the unfinished line has a byte yet
    const std::size_t limit = options.kept_line_bytes;
    // The sink refers to this function's locals, which works because the child is local too and
    // its destructor reads no more output.
    child.sink_ = [&](Stream stream, const char* data, std::size_t size) {
        const std::size_t which = stream == Stream::Output ? 0 : 1;
        std::string& text = pending[which];
        const char* const end = data + size;
        while (data < end) {
            const char* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
            const char* piece_end = newline != nullptr ? newline : end;
            const auto piece = static_cast<std::size_t>(piece_end - data);
            // With a limit of 4, "abcdef\n" arriving as "abc" and "def\n" keeps "abc", then adds
            // only "d", and delivers "abcd".
            if (text.size() < limit) text.append(data, std::min(piece, limit - text.size()));
            begun[which] = begun[which] || piece > 0;
            // No newline in the rest of this read: the partial line waits in `pending` for the
            // stream's next bytes.
            if (newline == nullptr) break;
            on_line(stream, text);
            text.clear();
            begun[which] = false;
            data = newline + 1;
        }
    };
    ChildOutcome outcome = child.wait();
    // Unterminated last lines are known to be complete only after the wait; standard output's
    // comes first, whichever arrived first.
    if (begun[0]) on_line(Stream::Output, pending[0]);
    if (begun[1]) on_line(Stream::Error, pending[1]);
    return outcome;
}

}  // namespace base
