#include "bridges/premiere/premiere_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files/folder_walk.hpp"
#include "base/json_exact.hpp"
#include "bridges/premiere/exchange_files.hpp"

namespace premiere {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSourceSuffix = ".source.json";
constexpr std::string_view kReceiptSuffix = ".receipt.json";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const char* connection_state(const base::Result<base::Json>& panel, const std::optional<AutoPair>& record,
                             std::uint64_t current) {
    if (!panel) return "Connect";
    const auto member = [&](const char* key) { return base::find_member(*panel, key); };
    const base::Json* protocol = member("protocol");
    if (protocol == nullptr || !base::is_integer(*protocol, kProtocol)) return "Update required";
    if (record) {
        const base::Json* credential = member("credential");
        if (credential == nullptr || !credential->is_string() ||
            credential->get_ref<const std::string&>() != record->credential) {
            return "Reconnect";
        }
    }
    const base::Json* updated = member("updatedAt");
    std::uint64_t age = current;
    if (updated != nullptr && base::is_non_negative_integer(*updated)) {
        const auto beat = updated->get<std::uint64_t>();
        age = beat > current ? 0 : current - beat;
    }
    return age > kHeartbeatFreshSeconds ? "Reconnect" : "Connected";
}

struct Listings {
    base::Json requests = base::Json::array();
    base::Json receipts = base::Json::array();
    std::size_t requests_passed_over = 0;
    bool cut_short = false;
};

// What is left of one call's allowance of bytes. A file larger than what is left is passed
// over unread; files after it are still read when they fit.
class ReadBudget {
public:
    base::Result<base::Json> read(int folder, const char* name) {
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            const auto size = static_cast<std::uintmax_t>(status.st_size);
            if (size > left_) {
                // A file over one connection file's cap could never be listed: it is refused, not passed over.
                passed_over_ = size <= kMaxConnectionFileBytes;
                return base::error(kTooLargeText);
            }
            left_ -= static_cast<std::size_t>(status.st_size);
        }
        // The read itself refuses links and anything but a regular file, and a file that
        // grew since is still held to the cap of one connection file.
        return read_at(folder, name);
    }

    /** Whether the last read found no room left for its file. */
    bool passed_over() { return std::exchange(passed_over_, false); }

private:
    std::size_t left_ = kMaxListedBytes;
    bool passed_over_ = false;
};

enum Kind : std::size_t { kRequest, kReceipt, kKinds };

// Unanswered clip requests whose names pass the job id rule, and receipts. Answered requests
// are left out here, so they take no room among the newest. Names are compared as bytes:
// the suffixes and the job id alphabet are ASCII.
std::optional<std::size_t> kind_of(int folder, const char* raw_name) {
    const std::string_view name = raw_name;
    if (ends_with(name, kSourceSuffix)) {
        const std::string_view id = name.substr(0, name.size() - kSourceSuffix.size());
        if (!is_job_id(id) || exists_at(folder, std::string(id) + ".accepted.json")) return std::nullopt;
        return kRequest;
    }
    if (ends_with(name, kReceiptSuffix)) return kReceipt;
    return std::nullopt;
}

// The newest requests and receipts are read first, so old files never crowd out a new
// request; the lists keep the folder's listing order.
base::Result<Listings> list_folder(int folder) {
    const base::NewestEntries found = OV_TRY(base::newest_entries(folder, kMaxListedEntries, kKinds, kind_of));
    Listings listings;
    listings.requests_passed_over = found.passed_over[kRequest];
    listings.cut_short = found.cut_short;
    ReadBudget budget;
    std::vector<std::pair<std::size_t, base::Json>> requests, receipts;
    for (const base::WalkedEntry& entry : found.newest) {
        auto value = budget.read(folder, entry.name.c_str());
        if (budget.passed_over() && entry.kind == kRequest) ++listings.requests_passed_over;
        if (!value) continue;
        if (entry.kind == kRequest) {
            const base::Json* job = base::find_member(*value, "jobId");
            const std::string_view id = std::string_view(entry.name).substr(0, entry.name.size() - kSourceSuffix.size());
            if (job == nullptr || !job->is_string() || job->get_ref<const std::string&>() != id) continue;
            requests.emplace_back(entry.position, std::move(*value));
        } else {
            receipts.emplace_back(entry.position, std::move(*value));
        }
    }
    const auto in_listing_order = [](std::vector<std::pair<std::size_t, base::Json>>& found_values) {
        std::sort(found_values.begin(), found_values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        base::Json values = base::Json::array();
        for (auto& [position, value] : found_values) values.push_back(std::move(value));
        return values;
    };
    listings.requests = in_listing_order(requests);
    listings.receipts = in_listing_order(receipts);
    return listings;
}

}  // namespace

base::Result<base::Json> status(const base::AppHandle& app, premiere_local::LocalBridge& local, const Clock& clock) {
    // Opened and checked once: every file below is reached through this descriptor.
    const BridgeFolder bridge_folder = OV_TRY(resolve_root(app));
    const fs::path& folder = bridge_folder.path;
    const std::optional<AutoPair> record = auto_pair(app);

    const base::Json heartbeat{
        {"appVersion", kAppVersion},
        {"credential", record ? base::Json(record->credential) : base::Json(nullptr)},
        {"nativeBridgeRevision", kNativeBridgeRevision},
        {"protocol", kProtocol},
        {"updatedAt", clock()},
    };
    OV_TRY_VOID(atomic_at(bridge_folder.fd(), "desktop.json", heartbeat));

    const base::Result<base::Json> panel = read_at(bridge_folder.fd(), "panel.json");
    const char* state = connection_state(panel, record, clock());
    Listings listings = OV_TRY(list_folder(bridge_folder.fd()));
    const std::string listing_problem =
        base::listing_bounds_text("the Premiere bridge folder", listings.requests_passed_over, listings.cut_short);

    base::Json result{
        {"folder", path_text(folder)},
        {"folderProblem", bridge_folder.passed_over.empty() ? base::Json(nullptr) : base::Json(bridge_folder.passed_over)},
        {"listingProblem", listing_problem.empty() ? base::Json(nullptr) : base::Json(listing_problem)},
        {"local", nullptr},
        {"panelSeen", panel.has_value()},
        {"receipts", std::move(listings.receipts)},
        {"requests", std::move(listings.requests)},
        {"state", state},
        {"transport", record ? "automatic-folder" : "manual-folder"},
    };
    // The lock is taken only now, after all file work.
    result["local"] = premiere_local::status(local);
    return result;
}

}  // namespace premiere
