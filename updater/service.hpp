#pragma once
// The updater as the page's two shell commands use it: a check that keeps the release it
// found, and the download and install of that release with progress events. Each runs on
// a worker thread of the service; answers and events go through `post`, which runs them on
// the thread that serves the page. GTK-free.
//
// Events (`kProgressEvent`), in order: {"event": "Started", "data": {"contentLength": n|null}},
// then {"event": "Progress", "data": {"chunkLength": n}} with the bytes received since the
// last one (at most one each 50 ms), then {"event": "Finished"}.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "base/json.hpp"
#include "base/responder.hpp"
#include "base/worker_set.hpp"
#include "updater/updater.hpp"

namespace updater {

inline constexpr const char* kProgressEvent = "updater://download-progress";

class Service {
public:
    using Post = std::function<void(std::function<void()> work)>;
    using Emit = std::function<void(const std::string& event, const base::Json& payload)>;

    Service(Settings settings, Post post, Emit emit);
    /** Abandons running transfers and waits for the workers. */
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /**
     * Answers null, or {version, currentVersion, notes, date} (notes and date may be null).
     * A build without a key answers null at once; installing then fails with kUpdatesOff.
     */
    void check(std::chrono::milliseconds time_limit, base::Responder responder);
    /** Installs the release the last check found; answers null once it is current. */
    void download_and_install(base::Responder responder);

    /**
     * Once the application has become the running instance: removes the versions an
     * update replaced (on a worker; nothing when it runs from elsewhere).
     */
    void remove_replaced_versions();

private:
    void start(std::function<void()> work);
    void answer(std::shared_ptr<base::Responder> responder, base::Result<base::Json> result);

    Settings settings_;
    Post post_;
    Emit emit_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::optional<Release> found_;
    bool installing_ = false;
    base::WorkerSet workers_;
};

}  // namespace updater
