/*
 * Hands page events to the main queue, whose tasks call the bridge, and answers folder requests
 * straight from the base functions.
 */
#include "shell/shell_app_handle.hpp"

#include <string>

#include "base/user_folders.hpp"

namespace shell {

namespace fs = std::filesystem;

void ShellAppHandle::emit(std::string_view event, const base::Json& payload) {
    // The task may run after this call returns, so it owns copies of name and payload; the handle
    // itself must outlive it.
    queue_.post([this, name = std::string(event), payload]() { bridge_.emit(name, payload); });
}

std::uint64_t ShellAppHandle::page_generation() const { return bridge_.generation(); }

void ShellAppHandle::emit_to_page(std::uint64_t generation, std::string_view event, const base::Json& payload) {
    queue_.post([this, generation, name = std::string(event), payload]() {
        // Passes on the generation the caller gave, not the one current when the task runs.
        bridge_.emit_to_page(generation, name, payload);
    });
}

base::Result<fs::path> ShellAppHandle::local_data_folder() const { return base::local_data_folder(); }
base::Result<fs::path> ShellAppHandle::cache_folder() const { return base::cache_folder(); }
base::Result<fs::path> ShellAppHandle::resource_folder() const { return base::resource_folder(); }
base::Result<fs::path> ShellAppHandle::home_folder() const { return base::home_folder(); }

}  // namespace shell
