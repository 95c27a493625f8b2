#include "bridges/resolve/resolve_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/files/atomic_write.hpp"
#include "base/files/folder_walk.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/unique_fd.hpp"
#include "base/files/utf8.hpp"

namespace resolve {

namespace fs = std::filesystem;

base::Result<void> atomic(const fs::path& target, std::string_view bytes) {
    return base::write_file_atomically(target, bytes, 0600);
}

std::string lua_quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

namespace {

// Free-form values go to the page with their members in ascending byte order of the keys.
base::Json with_sorted_members(const base::Json& value) {
    if (value.is_array()) {
        base::Json items = base::Json::array();
        for (const base::Json& item : value) items.push_back(with_sorted_members(item));
        return items;
    }
    if (!value.is_object()) return value;
    std::vector<std::pair<std::string, const base::Json*>> members;
    for (auto member = value.begin(); member != value.end(); ++member) members.emplace_back(member.key(), &member.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    base::Json sorted = base::Json::object();
    for (const auto& [key, member] : members) sorted[key] = with_sorted_members(*member);
    return sorted;
}

}  // namespace

std::uint64_t sort_key(const base::Json& value) {
    if (!value.is_object()) return 0;
    auto candidate = value.find("updatedAt");
    if (candidate == value.end()) candidate = value.find("checkedAt");
    if (candidate == value.end()) return 0;
    // The reader gives an unsigned integer exactly for a plain non-negative whole number
    // that fits in 64 bits; "-0" reads as a signed zero, whose key is 0 all the same.
    return candidate->is_number_unsigned() ? candidate->get<std::uint64_t>() : 0;
}

namespace {

// What is left of one listing's allowance of bytes.
class ReadBudget {
public:
    // The content of `name` in the open folder when it fits in what is left; what was read
    // is charged either way.
    std::optional<std::string> read(int folder, const char* name) {
        const base::UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!file) return std::nullopt;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        // A file too large for what is left costs nothing; one that grows after fstat is
        // still read only up to the limit plus one byte, and that is charged.
        const std::size_t limit = std::min(kExchangeFileLimit, left_);
        if (static_cast<std::uintmax_t>(status.st_size) > limit) {
            // A file over one file's limit is not one the listing could ever take.
            passed_over_ = static_cast<std::uintmax_t>(status.st_size) <= kExchangeFileLimit;
            return std::nullopt;
        }
        auto text = base::read_open_file(file.get(), limit);
        if (!text) {
            if (text.error_kind() == base::ErrorKind::TooLarge) left_ -= std::min(left_, limit + 1);
            return std::nullopt;
        }
        left_ -= text->size();
        return std::move(*text);
    }

    /** Whether the last read found no room for its file. */
    bool passed_over() {
        return std::exchange(passed_over_, false);
    }

private:
    std::size_t left_ = kMaxListedBytes;
    bool passed_over_ = false;
};

enum Kind : std::size_t { kRequest, kReceipt, kEvent, kKinds };

// Names compared as bytes: the suffixes are ASCII, so replacing bytes that are not UTF-8
// would change nothing here.
std::optional<std::size_t> kind_of(int, const char* raw_name) {
    const std::string_view name = raw_name;
    if (name.ends_with(".source.json")) return kRequest;
    if (name.ends_with(".receipt.json")) return kReceipt;
    if (name.ends_with(".event.json")) return kEvent;
    return std::nullopt;
}

void sort_by_key(std::vector<base::Json>& values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const base::Json& a, const base::Json& b) { return sort_key(a) < sort_key(b); });
}

}  // namespace

BridgeListing list_bridge_folder(const fs::path& folder) {
    BridgeListing listing;
    const base::UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) return listing;
    auto found = base::newest_entries(opened.get(), kMaxListedEntries, kKinds, kind_of);
    if (!found) return listing;
    listing.requests_passed_over = found->passed_over[kRequest];
    listing.cut_short = found->cut_short;
    ReadBudget budget;
    // Read newest first, then put back in the folder's listing order, which the sort by key
    // keeps among equal keys.
    std::vector<std::pair<std::size_t, base::Json>> values[kKinds];
    for (const base::WalkedEntry& entry : found->newest) {
        auto text = budget.read(opened.get(), entry.name.c_str());
        if (budget.passed_over() && entry.kind == kRequest) ++listing.requests_passed_over;
        if (!text || !base::is_valid_utf8(*text)) continue;
        auto parsed = base::parse_json(*text);
        if (!parsed) continue;
        values[entry.kind].emplace_back(entry.position, with_sorted_members(*parsed));
    }
    const auto in_listing_order = [](std::vector<std::pair<std::size_t, base::Json>>& kept) {
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<base::Json> sorted;
        for (auto& [position, value] : kept) sorted.push_back(std::move(value));
        sort_by_key(sorted);
        return sorted;
    };
    listing.requests = in_listing_order(values[kRequest]);
    listing.receipts = in_listing_order(values[kReceipt]);
    listing.events = in_listing_order(values[kEvent]);
    return listing;
}

}  // namespace resolve
