#include "bridges/resolve/resolve_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/unique_fd.hpp"
#include "base/files/utf8.hpp"

namespace resolve {

namespace fs = std::filesystem;

base::Result<void> atomic(const fs::path& target, std::string_view bytes) {
    return base::write_file_atomically(target, bytes, 0666);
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
    // The file's content when it fits in what is left; what was read is charged either way.
    std::optional<std::string> read(const fs::path& path) {
        const base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!file) return std::nullopt;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        // A file too large for what is left costs nothing; one that grows after fstat is
        // still read only up to the limit plus one byte, and that is charged.
        const std::size_t limit = std::min(kExchangeFileLimit, left_);
        if (static_cast<std::uintmax_t>(status.st_size) > limit) return std::nullopt;
        base::ReadFailure why = base::ReadFailure::None;
        auto text = base::read_open_file(file.get(), limit, &why);
        if (text) left_ -= text->size();
        if (why == base::ReadFailure::TooLarge) left_ -= std::min(left_, limit + 1);
        return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
    }

private:
    std::size_t left_ = kMaxListedBytes;
};

std::vector<base::Json>* list_for(BridgeListing& listing, std::string_view name) {
    if (name.ends_with(".source.json")) return &listing.requests;
    if (name.ends_with(".receipt.json")) return &listing.receipts;
    if (name.ends_with(".event.json")) return &listing.events;
    return nullptr;
}

void sort_by_key(std::vector<base::Json>& values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const base::Json& a, const base::Json& b) { return sort_key(a) < sort_key(b); });
}

}  // namespace

BridgeListing list_bridge_folder(const fs::path& folder) {
    BridgeListing listing;
    std::error_code failure;
    fs::directory_iterator entries(folder, failure);
    if (failure) return listing;
    ReadBudget budget;
    std::size_t examined = 0;
    for (auto entry = fs::begin(entries); entry != fs::end(entries) && examined < kMaxListedEntries;
         entry.increment(failure), ++examined) {
        if (failure) break;
        const std::string name = base::repair_utf8(entry->path().filename().native());
        std::vector<base::Json>* values = list_for(listing, name);
        if (values == nullptr) continue;
        auto text = budget.read(entry->path());
        if (!text || !base::is_valid_utf8(*text)) continue;
        auto parsed = base::parse_json(*text);
        if (!parsed) continue;
        values->push_back(with_sorted_members(*parsed));
    }
    sort_by_key(listing.requests);
    sort_by_key(listing.receipts);
    sort_by_key(listing.events);
    return listing;
}

}  // namespace resolve
