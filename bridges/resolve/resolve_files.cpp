#include "bridges/resolve/resolve_files.hpp"

#include <algorithm>
#include <utility>

#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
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

std::vector<base::Json> read_values(const fs::path& folder, std::string_view suffix) {
    std::vector<base::Json> values;
    std::error_code failure;
    fs::directory_iterator entries(folder, failure);
    if (failure) return values;
    for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(failure)) {
        if (failure) break;
        const std::string name = base::repair_utf8(entry->path().filename().native());
        if (!name.ends_with(suffix)) continue;
        auto text = base::read_regular_file(entry->path(), kExchangeFileLimit, base::Links::Refuse);
        if (!text || !base::is_valid_utf8(*text)) continue;
        auto parsed = base::parse_json(*text);
        if (!parsed) continue;
        values.push_back(with_sorted_members(*parsed));
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const base::Json& a, const base::Json& b) { return sort_key(a) < sort_key(b); });
    return values;
}

}  // namespace resolve
