// The local bridge's routes: the open greeting and pairing, and, for the paired panel, the
// bridge folder's files under two fixed lists of names.

#include "base/files/folder_walk.hpp"
#include "base/json_exact.hpp"
#include "bridges/premiere/exchange_files.hpp"
#include "bridges/premiere/local_bridge.hpp"

namespace premiere_local {

namespace {

constexpr std::string_view kFilesPrefix = "/files/";

Answer failure(std::uint16_t status, const char* text) { return Answer{status, base::Json{{"error", text}}}; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `<id><suffix>` with an identifier of the given lengths.
bool is_named(std::string_view name, std::string_view suffix, std::size_t longest) {
    return ends_with(name, suffix) &&
           premiere::is_identifier(name.substr(0, name.size() - suffix.size()), 8, longest);
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

base::Json readable_names(const base::Result<premiere::BridgeFolder>& folder) {
    base::Json names = base::Json::array();
    // A folder that cannot be opened or listed lists nothing (or what was read before the
    // listing failed): the listing is what the panel may ask for, never an error. The walk
    // is bounded as every listing of a bridge folder is; the status tells the user of a
    // folder that holds more than it walks.
    if (!folder) return names;
    (void)base::walk_entries(folder->fd(), [&](const char* raw_name) {
        const std::string name = premiere::path_text(raw_name);
        if (readable(name)) names.push_back(name);
    });
    return names;
}

// The body of a source request or receipt must say which job it is, as its name does.
bool carries_its_identity(std::string_view name, const base::Json& body) {
    std::string_view suffix;
    if (ends_with(name, ".source.json")) suffix = ".source.json";
    else if (ends_with(name, ".receipt.json")) suffix = ".receipt.json";
    else return true;
    const base::Json* protocol = base::find_member(body, "protocol");
    const base::Json* job = base::find_member(body, "jobId");
    return protocol != nullptr && base::is_integer(*protocol, premiere::kProtocol) && job != nullptr &&
           job->is_string() && job->get_ref<const std::string&>() == name.substr(0, name.size() - suffix.size());
}

Answer write_file(const base::Result<premiere::BridgeFolder>& folder, const std::string& name, const base::Json& body) {
    if (!carries_its_identity(name, body)) return failure(400, "Invalid transfer identity.");
    if (!folder) return failure(500, "Could not save transfer.");
    if (ends_with(name, ".source.json") && premiere::exists_at(folder->fd(), name)) {
        // A source request is written once; the same request again is a success.
        auto existing = premiere::read_at(folder->fd(), name.c_str());
        if (existing && base::exactly_equal(*existing, body)) return Answer{200, base::Json::object()};
        return failure(409, "This source job already exists.");
    }
    if (!premiere::atomic_at(folder->fd(), name, body)) return failure(500, "Could not save transfer.");
    return Answer{200, base::Json::object()};
}

}  // namespace

bool readable(std::string_view name) {
    return name == "desktop.json" || name == "workflow.json" || is_named(name, ".story.json", 80) ||
           is_named(name, ".receipt.json", 80) || is_named(name, ".accepted.json", 80);
}

bool writable(std::string_view name) {
    return name == "panel.json" || name == "panel-diagnostics.json" || name == "selection-preview.proof.json" ||
           is_named(name, ".source.json", 80) || is_named(name, ".receipt.json", 80) ||
           is_named(name, ".proof.json", 160);
}

Answer Bridge::pair(const base::Json& body) {
    const bool live = sweep_expired();
    const base::Json* protocol = base::find_member(body, "transportProtocol");
    if (protocol == nullptr || !base::is_integer(*protocol, premiere::kProtocol)) {
        return failure(409, "Update both the app and panel.");
    }
    if (live) return failure(409, "A connection request is already waiting in Orvane.");
    auto challenge = random_token();
    if (!challenge) return failure(500, "Pairing unavailable.");
    const std::string hash = digest(*challenge);
    pending = Pending{hash, upper_case(hash.substr(0, 8)), clock() + kPairingLifetimeSeconds};
    return Answer{200, base::Json{{"challenge", *challenge}, {"code", pending->code}}};
}

Answer Bridge::pairing_state(const std::optional<std::string>& offered) {
    const bool live = sweep_expired();
    const char* state = "expired";
    if (offered && token && same_digest(*offered, *token)) state = "approved";
    else if (live && same_digest(offered.value_or(digest("")), pending->hash)) state = "pending";
    return Answer{200, base::Json{{"state", state}}};
}

Answer LocalBridge::answer(const Request& request) {
    const std::string& method = request.method;
    const std::string& path = request.path;
    if (method == "GET" && path == "/hello") {
        return Answer{200, base::Json{{"appVersion", premiere::kAppVersion},
                                      {"jobProtocols", base::Json::array({premiere::kProtocol})},
                                      {"product", "Orvane"},
                                      {"transportProtocol", premiere::kProtocol}}};
    }
    if (method == "POST" && path == "/pair") return lock()->pair(request.body);
    if (method == "GET" && path == "/pair") {
        // The digest is made before the lock is taken: the bearer may be long.
        const std::optional<std::string> offered = request.bearer ? std::optional(digest(*request.bearer)) : std::nullopt;
        return lock()->pairing_state(offered);
    }
    if (method == "GET" && path == "/files") {
        // The listing only reads names, none of which a revocation changes, so it takes no
        // file lock: neither a revocation on the main thread nor the panel's writes wait
        // for the walk.
        if (!holds_token(request.bearer)) return failure(401, "Connect to Orvane again.");
        return Answer{200, readable_names(open_folder())};
    }
    // The panel's other file work runs one request at a time, and a revocation waits for
    // it. The token is checked once the file lock is held, so a revoked bearer reaches no file.
    std::lock_guard files(files_mutex_);
    if (!holds_token(request.bearer)) return failure(401, "Connect to Orvane again.");
    return file_route(request);
}

Answer LocalBridge::file_route(const Request& request) {
    const std::string& method = request.method;
    const std::string& path = request.path;
    if (method == "POST" && path == "/disconnect") {
        std::lock_guard keys(key_mutex_);
        if (!lock()->disconnect()) return failure(500, "Could not disconnect.");
        return Answer{200, base::Json::object()};
    }
    // The folder is checked again for every request that reaches it, and used only through
    // the descriptor of that check.
    if (path.size() >= kFilesPrefix.size() && path.compare(0, kFilesPrefix.size(), kFilesPrefix) == 0) {
        const std::string name = path.substr(kFilesPrefix.size());
        if (method == "GET" && readable(name)) {
            const auto folder_now = open_folder();
            auto value = folder_now ? premiere::read_at(folder_now->fd(), name.c_str())
                                    : base::Result<base::Json>(base::error(folder_now.error()));
            if (!value) return failure(404, "Transfer not found.");
            return Answer{200, std::move(*value)};
        }
        if (method == "PUT" && writable(name)) return write_file(open_folder(), name, request.body);
    }
    return failure(404, "Unknown connection operation.");
}

}  // namespace premiere_local
