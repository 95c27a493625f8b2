#pragma once
// Walking a folder that may hold any number of entries, and the newest of the files a
// listing looks for in it. Exchange folders grow for as long as they are used (peers and the application
// leave their files behind), and they are listed on the main thread at every status poll:
// the walk is bounded, the names not looked for cost nothing beyond the walk, and the
// newest files are the ones kept, so a new request is never crowded out by old ones.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace base {

/** The most entries of any name one listing walks; a folder with more is reported. */
inline constexpr std::size_t kMaxWalkedEntries = 20'000;

/**
 * Hands the name of every entry of the open folder `folder` (which stays the caller's; "."
 * and ".." aside) to `visit`, in the file system's order, at most `kMaxWalkedEntries` of
 * them. Gives whether entries were left unseen; error: the operating system's text when
 * the folder cannot be listed.
 */
Result<bool> walk_entries(int folder, const std::function<void(const char* name)>& visit);

/** A file the listing looks for, as the walk found it. */
struct WalkedEntry {
    std::string name;       // the raw name
    std::size_t kind = 0;   // as `kind_of` gave it
    std::int64_t seconds = 0;  // when it was last written
    long nanoseconds = 0;
    std::size_t position = 0;  // among the kept and passed-over entries, in the folder's order
};

struct NewestEntries {
    /** Newest first; entries written at the same moment in the folder's listing order. */
    std::vector<WalkedEntry> newest;
    /** Per kind, the entries looked for that were not kept because `keep` newer ones were. */
    std::vector<std::size_t> passed_over;
    /** Whether the walk stopped at `kMaxWalkedEntries` with entries left unseen. */
    bool cut_short = false;
};

/**
 * Walks the entries of the open folder `folder` (which stays the caller's) in the file
 * system's order, at most `kMaxWalkedEntries` of them, and keeps the `keep` newest of those
 * for which `kind_of(folder, name)` gives a kind below `kinds` (nothing: not looked for).
 * An entry that cannot be examined is left out. Error: the operating system's text when
 * the folder cannot be listed.
 */
Result<NewestEntries> newest_entries(int folder, std::size_t keep, std::size_t kinds,
                                     const std::function<std::optional<std::size_t>(int folder, const char* name)>& kind_of);

/**
 * What the user is told when a listing of `folder_name` ("the Resolve bridge folder")
 * passed clip requests over or was cut short; empty when neither happened.
 */
std::string listing_bounds_text(std::string_view folder_name, std::size_t requests_passed_over, bool cut_short);

}  // namespace base
