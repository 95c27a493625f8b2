#pragma once
// What the Resolve bridge's tests share: a throwaway home folder set as HOME (with the
// bridge and script folders below it), a fake Resolve install root beside it, and the two
// Lua interpreters that the helper scripts are run under.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/process/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace resolve::test_support {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

class ResolveHome {
public:
    explicit ResolveHome(const std::string& home_name = "home") : home_(temp_ / home_name) {
        fs::create_directories(home_);
        if (const char* previous = std::getenv("HOME"); previous != nullptr) previous_ = previous;
        setenv("HOME", home_.c_str(), 1);
    }
    ~ResolveHome() {
        if (previous_) setenv("HOME", previous_->c_str(), 1);
        else unsetenv("HOME");
    }
    ResolveHome(const ResolveHome&) = delete;
    ResolveHome& operator=(const ResolveHome&) = delete;

    const fs::path& home() const { return home_; }
    fs::path bridge() const { return home_ / ".local/share/Orvane/resolve-bridge-v1"; }
    fs::path scripts() const { return home_ / ".local/share/DaVinciResolve/Fusion/Scripts/Utility/Orvane"; }
    fs::path install_root() const { return temp_ / "opt" / "resolve"; }
    const TempFolder& temp() const { return temp_; }

    /** A Resolve installation whose installer left `welcome` as docs/Welcome.txt. */
    void install_resolve(const std::string& welcome = "You are about to install DaVinci Resolve Studio 18.6.4.\n") {
        write_file(install_root() / "docs" / "Welcome.txt", welcome);
    }

private:
    TempFolder temp_;
    fs::path home_;
    std::optional<std::string> previous_;
};

/** A clip request of exactly `bytes` bytes, its clip name padded out. */
inline std::string padded_request(const std::string& job, std::size_t bytes) {
    const std::string head = R"({"protocol":1,"kind":"source","jobId":")" + job + R"(","source":{"mediaPath":"/m.mov","name":")";
    const std::string tail = R"("}})";
    return head + std::string(bytes - head.size() - tail.size(), 'n') + tail;
}

/** The interpreters Resolve's Lua is tested with. */
inline constexpr std::array<const char*, 2> kLuaInterpreters = {"lua5.1", "luajit"};

/** The executable `name` on the PATH. */
inline fs::path on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return fs::path("/usr/bin") / name;
}

/** Runs a Lua interpreter with `arguments` to its end. */
inline base::ChildOutcome run_lua(const std::string& interpreter, std::vector<std::string> arguments,
                                  std::map<std::string, std::string> environment = {}) {
    base::ChildOptions options;
    options.program = on_path(interpreter);
    options.arguments = std::move(arguments);
    options.set_environment = std::move(environment);
    options.time_limit = std::chrono::seconds(60);
    auto outcome = base::run_child(options);
    if (!outcome) {
        base::ChildOutcome failed;
        failed.standard_error = outcome.error();
        return failed;
    }
    return *outcome;
}

}  // namespace resolve::test_support
