#pragma once
// Where the Premiere panel and the application exchange their files: the paired panel
// exchange folder while it exists and is still this user's private folder, else `Premiere
// Bridge` in the local data folder. Looked up anew on every call, so pairing or removing a
// folder takes effect at the next command, and a folder that another user put in its place
// never receives the credential.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/files/unique_fd.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace premiere {

/** The application version (base::kApplicationVersion). */
extern const std::string_view kAppVersion;
inline constexpr int kProtocol = 1;

inline constexpr const char* kDefaultBridgeFolderName = "Premiere Bridge";
inline constexpr const char* kAutoPairFileName = "premiere-auto-pairing.json";
// Folders the application makes for itself in the local data folder are for this user only.
inline constexpr mode_t kOwnFolderMode = 0700;

/** Wall-clock seconds since 1970 (fraction dropped; 0 before 1970). */
std::uint64_t now();

/** A source of the current Unix time; tests give a fixed one. */
using Clock = std::function<std::uint64_t()>;

/** The folder-pairing record, kept in `premiere-auto-pairing.json`. */
struct AutoPair {
    std::string folder;       // canonical path of the paired exchange folder
    std::string credential;   // 64 lower-case hexadecimal digits
    std::string panel_build;  // the application version at pairing time
};

/** The record as stored: keys in ascending order (`credential`, `folder`, `panel_build`). */
base::Json to_json(const AutoPair& record);

/** The record in `text`: all three members, each once and each a text; others ignored. */
std::optional<AutoPair> parse_auto_pair(std::string_view text);

/** The local data folder, created (with its parents) when missing. */
base::Result<std::filesystem::path> base_root(const base::AppHandle& app);

/** `premiere-auto-pairing.json` in the local data folder (which this creates). */
base::Result<std::filesystem::path> auto_path(const base::AppHandle& app);

/** The folder-pairing record, or nothing when it is missing or unreadable. */
std::optional<AutoPair> auto_pair(const base::AppHandle& app);

/** Whether a folder can carry this user's pairing, and if not for a reason to tell, why. */
struct FolderCheck {
    bool usable = false;
    std::string problem;  // empty for a path that is missing or no folder: it is simply not used
};

/** A folder opened once and checked on its descriptor; without one, why it cannot be used. */
struct OpenedFolder {
    base::UniqueFd descriptor;
    FolderCheck check;
};

/**
 * Opens `folder` (O_DIRECTORY|O_NOFOLLOW) and checks what was opened: a folder (not a
 * symbolic link to one) that this user owns and that neither group nor others may write.
 * Every later read, write, rename and listing goes relative to the descriptor, so a folder
 * renamed or swapped in at the same path after this check is never used. A folder that
 * passes is made this user's alone on first use (base::keep_own_folder_private), as is the
 * default bridge folder.
 */
OpenedFolder open_exchange_folder(const std::filesystem::path& folder);

/** Whether `folder` passes `open_exchange_folder`'s check now. */
FolderCheck check_exchange_folder(const std::filesystem::path& folder);

/** The bridge folder, open, and why the paired folder was passed over (empty when it was not). */
struct BridgeFolder {
    std::filesystem::path path;
    std::string passed_over;
    base::UniqueFd descriptor;  // every file of the folder is reached relative to this
    int fd() const { return descriptor.get(); }
};

/** The bridge folder (see the top of this file); the default one is created when missing. */
base::Result<BridgeFolder> resolve_root(const base::AppHandle& app);

/**
 * `kept` when it passes the check now, else `fallback` (created when missing) with the
 * reason `kept` was passed over: the local bridge's folder, checked anew for every request.
 */
base::Result<BridgeFolder> open_bridge_folder(const std::filesystem::path& kept, const std::filesystem::path& fallback);

/** The default bridge folder's path (the folder is not created). */
base::Result<std::filesystem::path> default_root(const base::AppHandle& app);

/** The bridge folder's path alone. */
base::Result<std::filesystem::path> root(const base::AppHandle& app);

/** Whether `text` is 8 to 80 ASCII letters, digits and "-": the rule for job identifiers. */
bool is_job_id(std::string_view text);

/** The same alphabet with other bounds (proof files may have up to 160). */
bool is_identifier(std::string_view text, std::size_t shortest, std::size_t longest);

/** A path as the page receives it: its bytes with invalid UTF-8 replaced. */
std::string path_text(const std::filesystem::path& path);

}  // namespace premiere
