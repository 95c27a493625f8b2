/*
 * Builds the updater service from the application's context and offers it to the page.
 * make_updater gathers the settings and gives the service two callbacks: one posts work to the
 * main queue, the other emits events through the bridge. add_updater_commands registers two
 * deferred commands that hand the page's responder to the service. These callbacks and handlers
 * hold references, so queue, bridge and service must outlive their use.
 */
#include "shell/updater_commands.hpp"

#include <cstdlib>

#include "base/user_folders.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kDefaultCheckTime{12000};
constexpr std::chrono::milliseconds kLongestCheckTime{120000};

// A data folder or executable path that cannot be found leaves its setting at the default, without
// an error.
updater::Settings settings_for(const ui::ApplicationContext& context) {
    updater::Settings settings;
    settings.manifest_url = std::string(context.updater.manifest_url);
    settings.public_key = std::string(context.updater.public_key);
    settings.current_version = std::string(context.identity.version);
    if (auto folder = base::local_data_folder()) settings.local_data_folder = *folder;
    if (auto executable = base::executable_path()) {
        std::error_code failure;
        // Resolves links, so that the setting names the real file. A failure is reported through
        // the error_code, not as a filesystem exception, and the unresolved path is kept.
        const fs::path resolved = fs::canonical(*executable, failure);
        settings.executable = failure ? *executable : resolved;
    }
#ifdef ORVANE_UPDATER_TEST_OVERRIDES
    // Test builds only: the loopback manifest and its certificate, chosen when the test runs.
    if (const char* url = std::getenv("ORVANE_TEST_UPDATE_MANIFEST_URL"); url != nullptr && url[0] != '\0') {
        settings.manifest_url = url;
    }
    if (const char* file = std::getenv("ORVANE_TEST_UPDATE_CERTIFICATES"); file != nullptr && file[0] != '\0') {
        settings.trusted_certificates = fs::path(file);
    }
#endif
    return settings;
}

}  // namespace

std::unique_ptr<updater::Service> make_updater(const ui::ApplicationContext& context, MainQueue& queue,
                                               PageBridge& bridge) {
    return std::make_unique<updater::Service>(
        settings_for(context), [&queue](std::function<void()> work) { queue.post(std::move(work)); },
        [&bridge](const std::string& event, const base::Json& payload) { bridge.emit(event, payload); });
}

void add_updater_commands(PageBridge& bridge, updater::Service& service) {
    bridge.add_deferred_shell_command(
        ShellCommand::UpdaterCheck,
        [&service](const base::Fields& args, base::Responder& responder) -> base::Result<void> {
            // Two layers: the outer fails on a wrong value such as -5, the inner is empty when the
            // page gave no time-out, which then means 12000 ms. A requested 500000 is cut to
            // 120000.
            const auto timeout = args.optional_unsigned_integer("timeout");
            if (!timeout) return base::error("The update check's time-out must be a whole number of milliseconds.");
            const auto time_limit =
                *timeout ? std::min(kLongestCheckTime, std::chrono::milliseconds(**timeout)) : kDefaultCheckTime;
            // The responder now belongs to the service; the empty result returned below means
            // accepted, not answered.
            service.check(time_limit, std::move(responder));
            return {};
        });
    bridge.add_deferred_shell_command(ShellCommand::UpdaterDownloadAndInstall,
                                      [&service](const base::Fields&, base::Responder& responder) {
                                          service.download_and_install(std::move(responder));
                                          return base::Result<void>();
                                      });
}

}  // namespace shell
