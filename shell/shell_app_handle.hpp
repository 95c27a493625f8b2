#pragma once
// The application handle the shell gives commands: events reach the page through the main
// queue (commands run on worker threads), and the folders are the user's.

#include "base/app_handle.hpp"
#include "shell/main_queue.hpp"
#include "shell/page_bridge.hpp"

namespace shell {

class ShellAppHandle final : public base::AppHandle {
public:
    ShellAppHandle(MainQueue& queue, PageBridge& bridge) : queue_(queue), bridge_(bridge) {}

    void emit(std::string_view event, const base::Json& payload) override;
    std::uint64_t page_generation() const override;
    void emit_to_page(std::uint64_t generation, std::string_view event, const base::Json& payload) override;
    base::Result<std::filesystem::path> local_data_folder() const override;
    base::Result<std::filesystem::path> cache_folder() const override;
    base::Result<std::filesystem::path> resource_folder() const override;
    base::Result<std::filesystem::path> home_folder() const override;

private:
    MainQueue& queue_;
    PageBridge& bridge_;
};

}  // namespace shell
