#include "media/transcription/speech_tool_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/files/utf8.hpp"
#include "base/os_error.hpp"

extern char** environ;

namespace media {

LineChannel::Sender::Sender(std::shared_ptr<LineChannel> channel) : channel_(std::move(channel)) {
    std::lock_guard lock(channel_->mutex_);
    ++channel_->senders_;
}

LineChannel::Sender::~Sender() {
    if (!channel_) return;
    {
        std::lock_guard lock(channel_->mutex_);
        --channel_->senders_;
    }
    channel_->changed_.notify_all();
}

void LineChannel::Sender::send(OutputLine line) {
    {
        std::lock_guard lock(channel_->mutex_);
        channel_->lines_.push_back(std::move(line));
    }
    channel_->changed_.notify_one();
}

std::optional<OutputLine> LineChannel::receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !lines_.empty() || senders_ == 0; });
    if (lines_.empty()) return std::nullopt;
    OutputLine line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::thread drain_whisper_stream(int pipe, LineChannel::Sender sender, bool standard_error) {
    return std::thread([pipe, sender = std::move(sender), standard_error]() mutable {
        char buffer[8192];
        std::string line;
        auto finish_line = [&] {
            if (line.empty()) return;  // a separator after an empty line
            sender.send(OutputLine{standard_error, base::repair_utf8(line)});
            line.clear();
        };
        while (true) {
            const ssize_t got = ::read(pipe, buffer, 1024);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // the end of the pipe, or a read error that ends it
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\r' || buffer[i] == '\n') finish_line();
                else line += buffer[i];
            }
        }
        finish_line();
        ::close(pipe);
    });
}

base::Result<SpeechToolProcess> SpeechToolProcess::start(const std::filesystem::path& program,
                                                         const std::vector<std::string>& arguments) {
    int output_pipe[2] = {-1, -1};
    int error_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&output_pipe[0], &output_pipe[1], &error_pipe[0], &error_pipe[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    };
    if (::pipe2(output_pipe, O_CLOEXEC) != 0 || ::pipe2(error_pipe, O_CLOEXEC) != 0) {
        const int failure = errno;
        close_all();
        return base::error(base::os_error_text(failure));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    // Descriptors that libraries opened without close-on-exec stay out of the tool.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> texts;
    texts.push_back(program.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, texts.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output_pipe[1]);
    ::close(error_pipe[1]);
    output_pipe[1] = error_pipe[1] = -1;
    if (spawned != 0) {
        close_all();
        return base::error(base::os_error_text(spawned));
    }

    SpeechToolProcess process;
    process.pid_ = pid;
    process.output_ = output_pipe[0];
    process.error_ = error_pipe[0];
    return process;
}

SpeechToolProcess::SpeechToolProcess(SpeechToolProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      error_(std::exchange(other.error_, -1)),
      reaped_(std::exchange(other.reaped_, true)) {}

SpeechToolProcess::~SpeechToolProcess() {
    if (output_ >= 0) ::close(output_);
    if (error_ >= 0) ::close(error_);
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

int SpeechToolProcess::take_standard_output() { return std::exchange(output_, -1); }
int SpeechToolProcess::take_standard_error() { return std::exchange(error_, -1); }

base::Result<ToolExit> SpeechToolProcess::wait() {
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(pid_, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0) return base::error(base::os_error_text(errno));
    reaped_ = true;
    if (WIFEXITED(status)) return ToolExit{WEXITSTATUS(status)};
    return ToolExit{std::nullopt};
}

}  // namespace media
