#pragma once
// Two throwaway system users for the tests that must meet file modes and other local users
// as an ordinary user does: `orvane-test`, the user of the application, and
// `orvane-test-peer`, another local user who may be hostile. scripts/test makes both when
// they are missing. A test run as root plays either of them in a child process of its own
// (supplementary groups, group and user all dropped for good), so one test can be the user
// and the peer at once; the folders they share live under /tmp, where both can reach them.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace testing_support {

inline constexpr const char* kOwnerUser = "orvane-test";
inline constexpr const char* kPeerUser = "orvane-test-peer";

struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

/** The user `name`, or a text that says what is missing (root, or the user itself). */
base::Result<TestUser> test_user(const char* name);

/** A child process that runs `role` as `user`; the role answers what went wrong (empty: nothing). */
class RoleAs {
public:
    RoleAs(const TestUser& user, std::function<std::string()> role);
    /** A child still running is killed and reaped. */
    ~RoleAs();
    RoleAs(const RoleAs&) = delete;
    RoleAs& operator=(const RoleAs&) = delete;

    /** Waits for the role to end: its answer, or how the child ended when it ended otherwise. */
    std::string finish();

private:
    std::string name_;
    pid_t pid_ = -1;
    int answer_ = -1;  // the read end of the pipe that carries the role's answer
};

/** Runs `role` as `user` to its end (see RoleAs). */
std::string run_as(const TestUser& user, std::function<std::string()> role);

/**
 * A one-way line of text between roles, made before they start: each role keeps both ends,
 * one sends, the other receives.
 */
class Channel {
public:
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void send(const std::string& line);
    /** The next line, or nothing when none came within `patience` or every sender closed. */
    std::optional<std::string> receive(std::chrono::milliseconds patience);

private:
    int ends_[2] = {-1, -1};
    std::string pending_;
};

/** A folder under /tmp that every user can enter but only root can change, removed with its content. */
class SharedTempFolder {
public:
    SharedTempFolder();
    ~SharedTempFolder();
    SharedTempFolder(const SharedTempFolder&) = delete;
    SharedTempFolder& operator=(const SharedTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

    /** A new folder inside, owned by `user` with `mode`. */
    std::filesystem::path folder_for(const TestUser& user, const std::string& name, mode_t mode = 0700) const;
    /** A new folder inside that anyone may write and only an entry's owner may remove from, like /tmp. */
    std::filesystem::path sticky_folder(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
