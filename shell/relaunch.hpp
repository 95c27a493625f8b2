#pragma once
// Starting the application again in place of this process, for the page's restart.

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

/**
 * The path by which this process was started, resolved now (relative to the current folder,
 * or through PATH for a bare name), so a restart after an update runs what is installed at
 * that path rather than the replaced file this process was loaded from. Empty when unknown.
 */
std::filesystem::path launch_path(const char* argv0);

/**
 * Replaces this process by `path` with `arguments` after the program name (falling back to
 * /proc/self/exe); ends with 101 when neither runs.
 */
[[noreturn]] void exec_application(const std::filesystem::path& path, const std::vector<std::string>& arguments);

}  // namespace shell
