/*
 * Builds the connection status from what lies on disk and turns it into JSON for the page; nothing
 * is cached between calls. resolve_status finds the bridge folder, settles the state from the
 * installation, the helper files and resolve.json, then takes over the records of the folder
 * listing. to_json consumes that status and adds the sentences for the user. The request removal
 * and the diagnostics report work on the same bridge folder.
 */
#include "bridges/resolve/resolve_status.hpp"

#include <utility>

#include "base/files/folder_walk.hpp"
#include "bridges/resolve/helper_scripts.hpp"
#include "bridges/resolve/resolve_files.hpp"
#include "bridges/resolve/resolve_folders.hpp"
#include "bridges/resolve/resolve_install_root.hpp"
#include "base/os_error.hpp"

namespace resolve {

namespace fs = std::filesystem;

namespace {

const char* state_name(ConnectionState state) {
    switch (state) {
        case ConnectionState::Unavailable: return "Unavailable";
        case ConnectionState::NotInstalled: return "NotInstalled";
        case ConnectionState::RestartRequired: return "RestartRequired";
        case ConnectionState::Connected: return "Connected";
    }
    return "Unavailable";
}

// A missing path or a failed lookup counts as false rather than throwing. Links are followed, so a
// link whose target is gone is false too.
bool is_file_or_link_to_one(const fs::path& path) {
    std::error_code failure;
    return fs::is_regular_file(path, failure);
}

// config.ov and the three scripts, each a regular file (links followed).
bool helper_installed(const fs::path& scripts) {
    if (!is_file_or_link_to_one(scripts / kConfigFileName)) return false;
    for (const HelperScript& script : helper_scripts()) {
        if (!is_file_or_link_to_one(scripts / script.file_name)) return false;
    }
    return true;
}

// Takes the vector by value so that callers can move their records in and each one moves on into
// the array.
base::Json array_of(std::vector<base::Json> values) {
    base::Json items = base::Json::array();
    for (base::Json& value : values) items.push_back(std::move(value));
    return items;
}

}  // namespace

const char* state_message(ConnectionState state) {
    switch (state) {
        case ConnectionState::Unavailable: return "DaVinci Resolve is not installed. Use the XML workflow.";
        case ConnectionState::NotInstalled: return "Set up Resolve to install the helper.";
        case ConnectionState::RestartRequired:
            return "Restart Resolve, then run Workspace \u2192 Scripts \u2192 Orvane \u2192 03 Check connection.";
        case ConnectionState::Connected: return "Resolve is connected. Run a Resolve command whenever you are ready.";
    }
    return "";
}

std::string listing_problem(const ResolveStatus& status) {
    return base::listing_bounds_text("the Resolve bridge folder", status.requests_passed_over, status.listing_cut_short);
}

base::Json to_json(ResolveStatus status) {
    base::Json json = base::Json::object();
    json["state"] = state_name(status.state);
    json["installed"] = status.version.has_value();
    // An installation whose version could not be read gives an empty string here, and null is left
    // for Resolve not being installed.
    json["version"] = status.version ? base::Json(*status.version) : base::Json(nullptr);
    json["edition"] = "Resolve detected";
    json["helperInstalled"] = status.helper_installed;
    json["folder"] = status.folder;
    const std::string problem = listing_problem(status);
    // The inner parentheses matter: state_message returns a plain character pointer, and adding "
    // " to it directly would be adding two pointers, which does not compile.
    json["message"] = problem.empty() ? std::string(state_message(status.state)) : state_message(status.state) + (" " + problem);
    json["requests"] = array_of(std::move(status.requests));
    json["receipts"] = array_of(std::move(status.receipts));
    json["events"] = array_of(std::move(status.events));
    json["listingProblem"] = problem.empty() ? base::Json(nullptr) : base::Json(problem);
    return json;
}

base::Result<ResolveStatus> resolve_status(const fs::path& install_root) {
    const fs::path bridge = OV_TRY(bridge_dir());
    ResolveStatus status;
    status.version = installed_version(install_root);
    status.helper_installed = helper_installed(OV_TRY(script_dir()));
    // The order of these checks sets the precedence: with Resolve gone, a helper and a
    // resolve.json left behind still give Unavailable. Connected rests on resolve.json being
    // there; its content is not read.
    if (!status.version) {
        status.state = ConnectionState::Unavailable;
    } else if (!status.helper_installed) {
        status.state = ConnectionState::NotInstalled;
    } else if (is_file_or_link_to_one(bridge / "resolve.json")) {
        status.state = ConnectionState::Connected;
    } else {
        status.state = ConnectionState::RestartRequired;
    }
    status.folder = path_text(bridge);
    BridgeListing listing = list_bridge_folder(bridge);
    status.requests = std::move(listing.requests);
    status.receipts = std::move(listing.receipts);
    status.events = std::move(listing.events);
    status.requests_passed_over = listing.requests_passed_over;
    status.listing_cut_short = listing.cut_short;
    return status;
}

base::Result<void> resolve_consume_source(const std::string& job_id) {
    // The identifier becomes part of a path, so it is checked first. Neither "/" nor "." passes,
    // which keeps the name inside the bridge folder.
    if (!is_valid_job_id(job_id)) return base::error(kInvalidJobText);
    const fs::path request = OV_TRY(bridge_dir()) / (job_id + ".source.json");
    // Taking up the same request twice succeeds, as does a folder of that name, which is left in
    // place. For a link to a file, the removal below deletes the link and not its target.
    if (!is_file_or_link_to_one(request)) return {};
    std::error_code failure;
    fs::remove(request, failure);
    if (failure) return base::error(base::os_error_text(failure));
    return {};
}

// Two calls with the same second share one file name, so the later report replaces the earlier.
// Index 2 relies on helper_scripts() keeping script 03 in third place.
base::Result<std::string> write_diagnostics(std::uint64_t unix_seconds) {
    const fs::path report = OV_TRY(bridge_dir()) / ("resolve-diagnostics-" + std::to_string(unix_seconds) + ".txt");
    // Only script 03 is looked at here, unlike the status: it is the one that proves the
    // connection.
    const bool checker_installed = is_file_or_link_to_one(OV_TRY(script_dir()) / helper_scripts()[2].file_name);
    const std::string text = "Resolve bridge diagnostics\nhelperVersion: " + std::to_string(kHelperVersion) +
                             "\nhelperInstalled: " + (checker_installed ? "true" : "false") + "\n";
    OV_TRY_VOID(atomic(report, text));
    return path_text(report);
}

base::Result<std::string> resolve_diagnostics() { return write_diagnostics(unix_seconds_now()); }

base::Result<void> resolve_try_sample() {
    return base::error("Select one original clip in Resolve, then use 01 Send clip to Orvane.");
}

}  // namespace resolve
