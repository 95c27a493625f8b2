#pragma once
// Files of the Resolve bridge: the replacement of files that the helper scripts may read at
// any moment, the Lua text literal for the Lua files written for them, and the reading of
// the JSON files they leave in the bridge folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace resolve {

/** Largest exchange file read from the bridge folder. */
inline constexpr std::size_t kExchangeFileLimit = 2'000'000;
/**
 * The most files one listing reads, counting only the names it looks for: unrelated entries
 * (receipts of long-finished jobs aside, stories staged, whatever else) never crowd out a
 * new clip request.
 */
inline constexpr std::size_t kMaxListedEntries = 5'000;
/**
 * The most bytes of files one listing reads, all three lists together. A status poll runs
 * on the main thread every 2 s, so a flood of large files must not hold the window.
 */
inline constexpr std::size_t kMaxListedBytes = 4'000'000;

/**
 * Replaces `target` whole: a reader sees the old file or the new one, never a part. The
 * file is for this user alone (0600): Resolve runs as the user, and stories are private.
 */
base::Result<void> atomic(const std::filesystem::path& target, std::string_view bytes);

/**
 * `text` as a Lua string literal between double quotes: backslashes doubled, then double
 * quotes, line feeds and carriage returns escaped; every other byte stays as it is.
 */
std::string lua_quote(std::string_view text);

/** What the helper scripts left in the bridge folder, each list sorted by `sort_key`. */
struct BridgeListing {
    std::vector<base::Json> requests;  // *.source.json
    std::vector<base::Json> receipts;  // *.receipt.json
    std::vector<base::Json> events;    // *.event.json
    /** Clip requests not read because the listing's bounds were reached. */
    std::size_t requests_passed_over = 0;
    /** The folder holds more entries than one listing walks (base::kMaxWalkedEntries). */
    bool cut_short = false;
};

/**
 * The JSON values of the folder's files whose names end in ".source.json", ".receipt.json"
 * or ".event.json", every object's members in ascending key order, each list sorted by
 * `sort_key` (stable, so equal keys keep the listing order). A file that is a link, not a
 * regular file, larger than the limit, not UTF-8 or not JSON is left out; a folder that
 * cannot be listed gives no values. At most base::kMaxWalkedEntries entries of any name are
 * walked. The files are read newest first (by the time they were
 * last written), no more than `kMaxListedEntries` of them and no more than `kMaxListedBytes`:
 * a file that no longer fits in what is left is passed over unread, and the older files
 * after it are still read when they fit. Clip requests passed over are counted.
 */
BridgeListing list_bridge_folder(const std::filesystem::path& folder);

/**
 * `updatedAt` when the object has it, else `checkedAt`; the key is that member when it is
 * a non-negative integer written without fraction or exponent, else 0.
 */
std::uint64_t sort_key(const base::Json& value);

}  // namespace resolve
