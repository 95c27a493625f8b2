/*
 * Lets a test running as root act as other users in forked children and gather what they report.
 * RoleAs forks, gives up root in the child, runs the role there and carries its answer back
 * through a pipe that finish() reads. Channels pass lines between roles and must exist before the
 * roles that use them, since the descriptors are inherited by fork. SharedTempFolder provides
 * folders whose owner and mode are set exactly.
 */
#include "tests/support/test_users.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

base::Result<TestUser> test_user(const char* name) {
    if (::geteuid() != 0) {
        return base::error(std::string("acting as the test user ") + name +
                           " needs root: scripts/test runs this test as root");
    }
    std::vector<char> buffer(16 * 1024);
    passwd entry {};
    passwd* found = nullptr;
    // An unknown name is not an error to getpwnam_r: it returns 0 and leaves `found` null, so both
    // are checked.
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return base::error(std::string("the test user ") + name +
                           " is missing: scripts/test makes it (useradd --system " + name + ")");
    }
    return TestUser{name, found->pw_uid, found->pw_gid};
}

namespace {

// A pipe may take only part of the text, so this goes on from where the last write stopped. After
// an error other than EINTR the rest is dropped.
void write_whole(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

// In the child: becomes `user` for good, or ends the child with the reason.
void become(const TestUser& user, int answer) {
    // A child left behind by a test that died would otherwise go on as that user.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The order matters: once the user ID is changed, the process may no longer change its groups.
    // Setting the real, effective and saved IDs leaves none to switch back to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        write_whole(answer, "could not become " + user.name + ": " + std::strerror(errno));
        ::_exit(1);
    }
    // Changing the user made the process undumpable, which gives its /proc files to root;
    // the roles read and reset their own memory figures there.
    ::prctl(PR_SET_DUMPABLE, 1);
}

}  // namespace

// The role runs in a copy of the test's memory, so what it changes there is not seen by the test;
// only its answer comes back.
RoleAs::RoleAs(const TestUser& user, std::function<std::string()> role) : name_(user.name) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(ends[0]);
        become(user, ends[1]);
        std::string answer;
        // Keeps an exception from unwinding into the child's copy of the test.
        try {
            answer = role();
        } catch (const std::exception& failure) {
            answer = std::string("the role threw: ") + failure.what();
        }
        write_whole(ends[1], answer);
        ::_exit(0);
    }
    ::close(ends[1]);
    // The parent's write end is closed by now; otherwise finish() would never see the end of the
    // pipe.
    answer_ = ends[0];
}

RoleAs::~RoleAs() {
    // finish() sets pid_ to -1, and kill(-1) would signal every process root may reach, so this
    // check must stay.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (answer_ >= 0) ::close(answer_);
}

// Reads to the end before waiting: a child with an answer larger than the pipe holds would block
// in write() and never exit. Call it once, since afterwards pid_ is -1, which waitpid() takes as
// any child.
std::string RoleAs::finish() {
    std::string answer;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(answer_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(count));
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A signal is reported after whatever answer arrived. A failing exit status adds text only to
    // an empty answer, because become() has already sent its reason.
    if (WIFSIGNALED(status)) answer += " (the role as " + name_ + " ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (WEXITSTATUS(status) != 0 && answer.empty()) answer = "the role as " + name_ + " failed";
    return answer;
}

std::string run_as(const TestUser& user, std::function<std::string()> role) {
    return RoleAs(user, std::move(role)).finish();
}

Channel::Channel() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

Channel::~Channel() {
    for (const int end : ends_) {
        if (end >= 0) ::close(end);
    }
}

// The newline marks the end of the line, so text that contains one arrives as several lines.
void Channel::send(const std::string& line) { write_whole(ends_[1], line + "\n"); }

std::optional<std::string> Channel::receive(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Looks at buffered text before the clock. If one read brings "a\nb\n", this call returns
        // "a" and the next returns "b" without polling, even with no patience.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early. The deadline is
        // fixed at the start; partial lines do not extend it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd watched{ends_[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t count = ::read(ends_[0], chunk, sizeof chunk);
        if (count <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(count));
    }
}

SharedTempFolder::SharedTempFolder() {
    std::string pattern = "/tmp/orvane-users-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp makes the folder with mode 0700, so the chmod below is what lets the other users in.
    path_ = fs::canonical(pattern);
    ::chmod(path_.c_str(), 0755);
}

SharedTempFolder::~SharedTempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path SharedTempFolder::folder_for(const TestUser& user, const std::string& name, mode_t mode) const {
    const fs::path folder = path_ / name;
    // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so chmod sets it again. A
    // name already taken makes mkdir fail and this throw.
    if (::mkdir(folder.c_str(), mode) != 0 || ::chown(folder.c_str(), user.uid, user.gid) != 0 ||
        ::chmod(folder.c_str(), mode) != 0) {
        throw std::runtime_error("could not make " + folder.string());
    }
    return folder;
}

fs::path SharedTempFolder::sticky_folder(const std::string& name) const {
    const fs::path folder = path_ / name;
    if (::mkdir(folder.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 01777) != 0) {
        throw std::runtime_error("could not make " + folder.string());
    }
    return folder;
}

}  // namespace testing_support
