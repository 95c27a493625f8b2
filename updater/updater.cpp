#include "updater/updater.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "updater/https_fetch.hpp"
#include "updater/install_layout.hpp"
#include "updater/minisign.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {

// A downloaded package, removed however the install ends.
class DownloadFile {
public:
    static base::Result<DownloadFile> make(const fs::path& folder) {
        std::string pattern = (folder / ".download-XXXXXX").native();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) return base::error("The update could not be downloaded: " + base::os_error_text(errno));
        ::close(descriptor);
        return DownloadFile(fs::path(pattern));
    }
    DownloadFile(DownloadFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    DownloadFile(const DownloadFile&) = delete;
    ~DownloadFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const fs::path& path() const { return path_; }

private:
    explicit DownloadFile(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// The manifest is not signed: only the version in the signature's trusted comment tells
// which build the key vouched for. Without this, a manifest could offer an older signed
// build under a newer number.
base::Result<void> check_signed_version(const Signature& signature, const Release& release, const Version& current) {
    const auto text = signed_version(signature.trusted_comment);
    const auto number = text ? parse_version(*text) : std::nullopt;
    if (!number) return base::error(kUnsignedVersion);
    if (*number <= current) {
        return base::error("The update's signature is for version " + *text +
                           ", which is not newer than this version of Orvane.");
    }
    if (*number != release.number) {
        return base::error("The update's signature is for version " + *text + ", not for the version " +
                           release.version + " that the update manifest offers.");
    }
    return {};
}

// The manifest chooses the package for this platform, but only the signature can vouch for
// it: a genuine package of another platform would replace this one with a program that
// cannot start here.
base::Result<void> check_signed_platform(const Signature& signature) {
    const auto platform = signed_platform(signature.trusted_comment);
    if (!platform) return base::error(kUnsignedPlatform);
    if (*platform != platform_key()) {
        return base::error("The update's signature is for the platform " + *platform + ", not for this computer's (" +
                           std::string(platform_key()) + "): it was not installed.");
    }
    return {};
}

}  // namespace

base::Result<std::optional<Release>> check(const Settings& settings, std::chrono::milliseconds time_limit,
                                           const std::atomic<bool>* cancelled) {
    if (settings.public_key.empty()) return base::error(kUpdatesOff);
    OV_TRY(parse_public_key(settings.public_key));
    const auto current = parse_version(settings.current_version);
    if (!current) return base::error("This build's version cannot be compared.");

    FetchOptions options;
    options.time_limit = time_limit;
    options.size_limit = 1 << 20;
    options.trusted_certificates = settings.trusted_certificates;
    options.cancelled = cancelled;
    const std::string text = OV_TRY(fetch_text(settings.manifest_url, options));
    Release release = OV_TRY(parse_manifest(text));
    if (release.number <= *current) return std::optional<Release>();
    return std::optional<Release>(std::move(release));
}

base::Result<void> download_and_install(const Settings& settings, const Release& release, const Progress& progress,
                                        const std::atomic<bool>* cancelled) {
    if (settings.public_key.empty()) return base::error(kUpdatesOff);
    const PublicKey key = OV_TRY(parse_public_key(settings.public_key));
    const auto current = parse_version(settings.current_version);
    if (!current || release.number <= *current) return base::error("The update is not newer than this version.");
    const InstallLayout layout = install_layout(settings.local_data_folder);
    const auto running = running_version_folder(layout, settings.executable);
    if (!running) return base::error(kNotInstalled);

    auto download = OV_TRY(DownloadFile::make(layout.root));
    FetchOptions options;
    options.size_limit = kPackageSizeLimit;
    options.low_speed = settings.download_stall;
    options.trusted_certificates = settings.trusted_certificates;
    options.cancelled = cancelled;
    options.on_start = progress.started;
    options.on_chunk = progress.chunk;
    OV_TRY_VOID(fetch_to_file(release.url, download.path(), options));
    // Nothing is unpacked before the package has proven to be the one the key signed, for
    // the version the manifest offers and for this platform.
    const Signature signature = OV_TRY(verify_file(key, release.signature, download.path()));
    OV_TRY_VOID(check_signed_version(signature, release, *current));
    OV_TRY_VOID(check_signed_platform(signature));
    OV_TRY_VOID(unpack_version(layout, download.path(), release.version, *running, settings.disk_trace));
    return switch_current(layout, release.version, settings.disk_trace);
}

}  // namespace updater
