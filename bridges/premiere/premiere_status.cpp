#include "bridges/premiere/premiere_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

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
};

// What is left of one call's allowance of bytes. A file larger than what is left is passed
// over unread; files after it are still read when they fit.
class ReadBudget {
public:
    base::Result<base::Json> read(int folder, const char* name) {
        struct stat status {};
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            if (static_cast<std::uintmax_t>(status.st_size) > left_) return base::error(kTooLargeText);
            left_ -= static_cast<std::size_t>(status.st_size);
        }
        // The read itself refuses links and anything but a regular file, and a file that
        // grew since is still held to the cap of one connection file.
        return read_at(folder, name);
    }

private:
    std::size_t left_ = kMaxListedBytes;
};

// Names are looked up relative to the open folder, so a listing costs no walk of the
// folder's whole path per file.
void consider(int folder, const char* raw_name, Listings& listings, ReadBudget& budget) {
    const std::string name = path_text(raw_name);
    if (ends_with(name, kSourceSuffix)) {
        const std::string_view id = std::string_view(name).substr(0, name.size() - kSourceSuffix.size());
        if (!is_job_id(id)) return;
        if (exists_at(folder, std::string(id) + ".accepted.json")) return;
        auto request = budget.read(folder, raw_name);
        if (!request) return;
        const base::Json* job = base::find_member(*request, "jobId");
        if (job == nullptr || !job->is_string() || job->get_ref<const std::string&>() != id) return;
        listings.requests.push_back(std::move(*request));
        return;
    }
    if (ends_with(name, kReceiptSuffix)) {
        if (auto receipt = budget.read(folder, raw_name)) listings.receipts.push_back(std::move(*receipt));
    }
}

base::Result<Listings> list_folder(int folder) {
    Listings listings;
    ReadBudget budget;
    std::size_t examined = 0;
    OV_TRY_VOID(each_entry(folder, [&](int open_folder, const char* name) {
        consider(open_folder, name, listings, budget);
        return ++examined < kMaxExaminedEntries;
    }));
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

    base::Json result{
        {"folder", path_text(folder)},
        {"folderProblem", bridge_folder.passed_over.empty() ? base::Json(nullptr) : base::Json(bridge_folder.passed_over)},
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
