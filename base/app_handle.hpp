#pragma once
// The application handle that commands receive from the dispatcher (never from the page):
// per-user folder lookups, the resource folder and event emission to the page.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace base {

class AppHandle {
public:
    virtual ~AppHandle() = default;

    /** Sends an event to every listener of the page. Safe from any thread; never fails. */
    virtual void emit(std::string_view event, const Json& payload) = 0;

    /**
     * Which page the window shows now: a new number each time its page is loaded again (its
     * process ended, or it navigated). Asked on the main thread as a command starts.
     */
    virtual std::uint64_t page_generation() const { return 0; }
    /**
     * Sends an event to the page of `generation` only: a page loaded since then never gets
     * it. Safe from any thread; never fails.
     */
    virtual void emit_to_page(std::uint64_t generation, std::string_view event, const Json& payload) {
        // A handle without pages of its own has only the current one to send to.
        (void)generation;
        emit(event, payload);
    }

    /** `$XDG_DATA_HOME/com.velquist`; not created by the lookup. */
    virtual Result<std::filesystem::path> local_data_folder() const = 0;
    /** `$XDG_CACHE_HOME/com.velquist`; not created by the lookup. */
    virtual Result<std::filesystem::path> cache_folder() const = 0;
    /** The application's resource folder. */
    virtual Result<std::filesystem::path> resource_folder() const = 0;
    /** The user's home folder. */
    virtual Result<std::filesystem::path> home_folder() const = 0;
};

}  // namespace base
