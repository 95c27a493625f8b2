/*
 * Chooses the bridge folder and hands it out as an open descriptor together with its path. The
 * pairing record is read and parsed, the folder it names is opened and checked on the descriptor,
 * and a default folder is created and opened when either step fails. `resolve_root` starts from
 * the record and `open_bridge_folder` from a path the caller kept; both share the same check and
 * the same fallback, and carry along the reason the first choice was passed over.
 */
#include "bridges/premiere/bridge_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/application_version.hpp"
#include "base/files/folders.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/own_folder.hpp"
#include "base/files/utf8.hpp"
#include "base/json_exact.hpp"
#include "base/os_error.hpp"

namespace premiere {

namespace fs = std::filesystem;

const std::string_view kAppVersion = base::kApplicationVersion;

namespace {

// The record is the application's own small file; the bound only keeps a stray huge file
// from being read whole.
constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

}  // namespace

OpenedFolder open_exchange_folder(const fs::path& folder) {
    OpenedFolder opened;
    // `c_str()` ends at the first null byte for the system call, so such a path would open a
    // shorter one than the record names.
    if (folder.native().find('\0') != std::string::npos) return opened;
    // Not following a link: the record holds the canonical path, so a link there was put in
    // its place later, and what it points to can change at any moment.
    base::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        struct stat status {};
        // With O_DIRECTORY and O_NOFOLLOW a link can fail with ENOTDIR, just as a plain file does;
        // `lstat` tells the two apart, and only the link gets a reason.
        if (errno == ELOOP || (errno == ENOTDIR && ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))) {
            opened.check.problem = "The paired exchange folder is not used: it has become a symbolic link.";
        }
        return opened;
    }
    // The owner and mode of what was opened, not of whatever the path names a moment later.
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISDIR(status.st_mode)) return opened;
    if (status.st_uid != ::geteuid()) {
        opened.check.problem = "The paired exchange folder is not used: it belongs to another user.";
        return opened;
    }
    // 022 covers the write bits of group and others: 0770 leaves 020 and is refused, 0755 leaves 0
    // and passes.
    if ((status.st_mode & 022) != 0) {
        opened.check.problem = "The paired exchange folder is not used: other users can change it.";
        return opened;
    }
    // Set only where the descriptor is handed over too, so a usable result has an open folder.
    opened.check.usable = true;
    base::keep_own_folder_private(descriptor.get());
    opened.descriptor = std::move(descriptor);
    return opened;
}

// The descriptor closes when the temporary ends, so the answer holds for this moment only; code
// that goes on to use the folder needs the opened one.
FolderCheck check_exchange_folder(const fs::path& folder) { return open_exchange_folder(folder).check; }

std::uint64_t now() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A negative count cast to unsigned would become a huge time.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

base::Json to_json(const AutoPair& record) {
    return base::Json{{"credential", record.credential}, {"folder", record.folder}, {"panel_build", record.panel_build}};
}

std::optional<AutoPair> parse_auto_pair(std::string_view text) {
    // A repeated member voids the whole record, so the chosen folder never depends on which of two
    // values a parser keeps.
    auto value = base::parse_json_sorted(text, base::RepeatedMembers::Refuse);
    if (!value || !value->is_object()) return std::nullopt;
    // The returned pointers reach into `value` and are valid only while it lives; the AutoPair
    // built at the end copies the texts.
    const auto text_member = [&](const char* key) -> const std::string* {
        const base::Json* found = base::find_member(*value, key);
        return found != nullptr && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    };
    const std::string* folder = text_member("folder");
    const std::string* credential = text_member("credential");
    const std::string* panel_build = text_member("panel_build");
    // Empty texts count as present. An empty folder name then fails to open, which leads to the
    // default folder without a reason.
    if (folder == nullptr || credential == nullptr || panel_build == nullptr) return std::nullopt;
    return AutoPair{*folder, *credential, *panel_build};
}

base::Result<fs::path> base_root(const base::AppHandle& app) {
    fs::path folder = OV_TRY(app.local_data_folder());
    OV_TRY_VOID(base::create_folders(folder, kOwnFolderMode));
    return folder;
}

base::Result<fs::path> auto_path(const base::AppHandle& app) { return OV_TRY(base_root(app)) / kAutoPairFileName; }

// Failures to find, read or parse the record all become nothing, so a damaged record acts like an
// absent one.
std::optional<AutoPair> auto_pair(const base::AppHandle& app) {
    auto path = auto_path(app);
    if (!path) return std::nullopt;
    auto text = base::read_regular_file(*path, kMaxRecordBytes, base::Links::Follow);
    if (!text) return std::nullopt;
    return parse_auto_pair(*text);
}

namespace {

// The default bridge folder, created when missing and opened without following a link.
base::Result<BridgeFolder> open_default_folder(fs::path folder, std::string passed_over) {
    OV_TRY_VOID(base::create_folders(folder, kOwnFolderMode));
    base::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Nothing stands behind the default folder, so failing to open it is the caller's error and
    // carries the system's text.
    if (!descriptor) return base::error(base::os_error_text(errno));
    base::keep_own_folder_private(descriptor.get());
    return BridgeFolder{std::move(folder), std::move(passed_over), std::move(descriptor)};
}

}  // namespace

base::Result<BridgeFolder> resolve_root(const base::AppHandle& app) {
    std::string passed_over;
    if (auto record = auto_pair(app)) {
        OpenedFolder opened = open_exchange_folder(record->folder);
        if (opened.check.usable) return BridgeFolder{fs::path(record->folder), {}, std::move(opened.descriptor)};
        // Stays empty when the paired folder is merely missing, so that case looks the same to the
        // caller as having no record.
        passed_over = std::move(opened.check.problem);
    }
    // Reached only without a usable paired folder, so the default one is not created while pairing
    // works.
    return open_default_folder(OV_TRY(default_root(app)), std::move(passed_over));
}

base::Result<BridgeFolder> open_bridge_folder(const fs::path& kept, const fs::path& fallback) {
    OpenedFolder opened = open_exchange_folder(kept);
    if (opened.check.usable) return BridgeFolder{kept, {}, std::move(opened.descriptor)};
    return open_default_folder(fallback, std::move(opened.check.problem));
}

base::Result<fs::path> default_root(const base::AppHandle& app) { return OV_TRY(base_root(app)) / kDefaultBridgeFolderName; }

base::Result<fs::path> root(const base::AppHandle& app) { return OV_TRY(resolve_root(app)).path; }

// Sizes are counted in bytes, and bytes outside the ASCII ranges fail, so accented letters are
// refused. With `shortest` 0 an empty text would pass.
bool is_identifier(std::string_view text, std::size_t shortest, std::size_t longest) {
    if (text.size() < shortest || text.size() > longest) return false;
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool is_job_id(std::string_view text) { return is_identifier(text, 8, 80); }

// A repaired path may no longer name the file on disk, so files must be opened through the
// original path.
std::string path_text(const fs::path& path) { return base::repair_utf8(path.native()); }

}  // namespace premiere
