#pragma once
// `premiere_status`: the page's view of the Premiere connection and the application's
// heartbeat for the panel. Each call writes `desktop.json`, judges the panel's `panel.json`,
// lists unanswered clip requests and every receipt, and adds the local bridge's status.

#include <cstddef>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"
#include "bridges/premiere/local_bridge.hpp"

namespace premiere {

inline constexpr int kNativeBridgeRevision = 3;
/** A heartbeat older than this many seconds is stale. */
inline constexpr std::uint64_t kHeartbeatFreshSeconds = 10;
/**
 * The most requests and receipts one call reads, the newest kept. Only those names count:
 * the stories and answers the application leaves behind never crowd out a new request.
 */
inline constexpr std::size_t kMaxListedEntries = 1000;
/**
 * The most bytes of request and receipt files one call reads, together. The page polls the
 * status every 1.5 s on the main thread: a folder full of large files must not hold it.
 */
inline constexpr std::size_t kMaxListedBytes = 4'000'000;

/**
 * {folder, folderProblem, listingProblem, local, panelSeen, receipts, requests, state,
 * transport}; `folderProblem` says why a paired folder was passed over, `listingProblem`
 * how many clip requests the listing's bounds passed over or that the folder holds more
 * entries than one call walks (each null when there is nothing to say).
 */
base::Result<base::Json> status(const base::AppHandle& app, premiere_local::LocalBridge& local,
                                const Clock& clock = now);

}  // namespace premiere
