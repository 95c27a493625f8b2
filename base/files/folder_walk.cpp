/*
 * Walks a bounded number of entries of an open folder, picks the newest of the wanted ones and
 * words what the bounds left out. `newest_entries` runs on `walk_entries`, counts by kind what it
 * drops and passes on whether the walk stopped early; `listing_bounds_text` turns such a count and
 * flag into a message.
 */
#include "base/files/folder_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/files/directory_listing.hpp"

namespace base {

namespace {

// Newer first; among equals, the folder's listing order.
bool newer(const WalkedEntry& a, const WalkedEntry& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    if (a.nanoseconds != b.nanoseconds) return a.nanoseconds > b.nanoseconds;
    return a.position < b.position;
}

}  // namespace

Result<bool> walk_entries(int folder, const std::function<void(const char* name)>& visit) {
    DirectoryListing listing = OV_TRY(DirectoryListing::of(folder));
    std::size_t walked = 0;
    while (const char* name = listing.next()) {
        // Reading one entry past the bound tells a folder holding exactly the maximum, which is
        // complete, from a larger one; the extra entry is not visited.
        if (++walked > kMaxWalkedEntries) return true;
        visit(name);
    }
    return false;
}

Result<NewestEntries> newest_entries(int folder, std::size_t keep, std::size_t kinds,
                                     const std::function<std::optional<std::size_t>(int folder, const char* name)>& kind_of) {
    NewestEntries found;
    found.passed_over.assign(kinds, 0);
    // The newest `keep` entries so far, kept as a heap whose top is the oldest kept, so any
    // number of entries costs bounded memory.
    std::vector<WalkedEntry>& newest = found.newest;
    std::size_t position = 0;
    found.cut_short = OV_TRY(walk_entries(folder, [&](const char* name) {
        const std::optional<std::size_t> kind = kind_of(folder, name);
        if (!kind || *kind >= kinds) return;
        struct stat status {};
        // An entry that vanished since it was listed is skipped and, like one of no kind, enters
        // no count.
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
        WalkedEntry entry{name, *kind, static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec, position++};
        if (newest.size() < keep) {
            newest.push_back(std::move(entry));
            std::push_heap(newest.begin(), newest.end(), newer);
            return;
        }
        // `keep` is tested first because an empty heap has no front to compare with.
        if (keep == 0 || !newer(entry, newest.front())) {
            ++found.passed_over[entry.kind];
            return;
        }
        // The oldest kept entry moves to the back, is counted under its own kind and overwritten:
        // with `keep` 2 and times 5, 3, 9, the 3 goes.
        std::pop_heap(newest.begin(), newest.end(), newer);
        ++found.passed_over[newest.back().kind];
        newest.back() = std::move(entry);
        std::push_heap(newest.begin(), newest.end(), newer);
    }));
    std::sort(newest.begin(), newest.end(), newer);
    return found;
}

namespace {

// 20000 as 20,000.
std::string grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works leftwards, so a comma never shifts a place still to come: 1234567 becomes 1234,567,
    // then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

std::string listing_bounds_text(std::string_view folder_name, std::size_t requests_passed_over, bool cut_short) {
    std::string text;
    if (requests_passed_over > 0) {
        text = grouped(requests_passed_over) + (requests_passed_over == 1 ? " clip request was" : " clip requests were") +
               " passed over: " + std::string(folder_name) +
               " holds too many files. Remove old files from it, then send the clip again.";
    }
    if (cut_short) {
        if (!text.empty()) text += " ";
        std::string sentence = std::string(folder_name) + " holds more than " + grouped(kMaxWalkedEntries) +
                               " files and only that many were looked at, so a clip request may be missing. Remove old "
                               "files from it.";
        // The folder name opens this sentence, hence the capital. The cast is needed because a
        // negative `char` may lie outside what `toupper` accepts.
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        text += sentence;
    }
    return text;
}

}  // namespace base
