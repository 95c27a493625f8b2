#include "updater/service.hpp"

#include <cstdio>

#include "updater/install_layout.hpp"

namespace updater {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

base::Json describe(const Release& release, const std::string& current_version) {
    auto optional_text = [](const std::optional<std::string>& text) {
        return text ? base::Json(*text) : base::Json(nullptr);
    };
    return base::Json{{"version", release.version},
                      {"currentVersion", current_version},
                      {"notes", optional_text(release.notes)},
                      {"date", optional_text(release.date)}};
}

}  // namespace

Service::Service(Settings settings, Post post, Emit emit)
    : settings_(std::move(settings)), post_(std::move(post)), emit_(std::move(emit)) {}

Service::~Service() {
    cancelled_ = true;
    workers_.stop();
}

// The set closes only when the service goes, so every piece of work is taken.
void Service::start(std::function<void()> work) { static_cast<void>(workers_.start(std::move(work))); }

void Service::answer(std::shared_ptr<base::Responder> responder, base::Result<base::Json> result) {
    post_([responder, result = std::move(result)]() mutable { responder->answer(std::move(result)); });
}

void Service::remove_replaced_versions() {
    if (settings_.local_data_folder.empty()) return;
    start([this]() {
        const InstallLayout layout = install_layout(settings_.local_data_folder);
        if (const auto running = running_version_folder(layout, settings_.executable)) {
            updater::remove_replaced_versions(layout, *running);
        }
    });
}

void Service::check(std::chrono::milliseconds time_limit, base::Responder responder) {
    // A build without a key offers nothing: the banner stays empty rather than asking the
    // user to check a connection that is not at fault. The refusal is said once here.
    if (settings_.public_key.empty()) {
        static std::once_flag said;
        std::call_once(said, []() { std::fprintf(stderr, "%s\n", kUpdatesOff); });
        responder.resolve(nullptr);
        return;
    }
    auto shared = std::make_shared<base::Responder>(std::move(responder));
    start([this, shared, time_limit]() {
        auto found = updater::check(settings_, time_limit, &cancelled_);
        if (!found) {
            answer(shared, base::error(found.error()));
            return;
        }
        base::Json description = nullptr;
        {
            std::lock_guard lock(mutex_);
            found_ = *found;
            if (*found) description = describe(**found, settings_.current_version);
        }
        answer(shared, std::move(description));
    });
}

void Service::download_and_install(base::Responder responder) {
    // Without a key the check offers nothing, so there is never a release to install: say why.
    if (settings_.public_key.empty()) {
        responder.reject(kUpdatesOff);
        return;
    }
    std::optional<Release> release;
    {
        std::lock_guard lock(mutex_);
        if (installing_) {
            responder.reject("An update is already being installed.");
            return;
        }
        release = found_;
        if (release) installing_ = true;
    }
    if (!release) {
        responder.reject("No update has been found to install.");
        return;
    }
    auto shared = std::make_shared<base::Responder>(std::move(responder));
    start([this, shared, release = std::move(*release)]() {
        // Chunk lengths are summed and sent at most once per interval: a package arrives in
        // thousands of small pieces, and each event crosses to the page.
        std::size_t unsent = 0;
        auto last_sent = std::chrono::steady_clock::now();
        auto send_unsent = [&]() {
            if (unsent == 0) return;
            post_([this, length = unsent]() {
                emit_(kProgressEvent, base::Json{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
            });
            unsent = 0;
            last_sent = std::chrono::steady_clock::now();
        };
        Progress progress{
            [&](std::optional<std::uint64_t> length) {
                post_([this, length]() {
                    emit_(kProgressEvent,
                          base::Json{{"event", "Started"},
                                     {"data", {{"contentLength", length ? base::Json(*length) : base::Json(nullptr)}}}});
                });
            },
            [&](std::size_t length) {
                unsent += length;
                if (std::chrono::steady_clock::now() - last_sent >= kProgressInterval) send_unsent();
            },
        };
        auto installed = updater::download_and_install(settings_, release, progress, &cancelled_);
        send_unsent();
        if (installed) {
            post_([this]() { emit_(kProgressEvent, base::Json{{"event", "Finished"}}); });
        }
        {
            std::lock_guard lock(mutex_);
            installing_ = false;
        }
        answer(shared, installed ? base::Result<base::Json>(base::Json(nullptr)) : base::error(installed.error()));
    });
}

}  // namespace updater
