#pragma once
// What Orvane knows of DaVinci Resolve, derived afresh from files on every call: whether
// Resolve and the helper are installed, whether the helper has checked its connection, and
// the clip requests, receipts and events the helper scripts left in the bridge folder.
// Also the removal of a clip request once taken up, and the diagnostics report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace resolve {

enum class ConnectionState { Unavailable, NotInstalled, RestartRequired, Connected };

struct ResolveStatus {
    ConnectionState state = ConnectionState::Unavailable;
    std::optional<std::string> version;  // set exactly when Resolve is installed
    bool helper_installed = false;
    std::string folder;  // the bridge folder
    std::vector<base::Json> requests;
    std::vector<base::Json> receipts;
    std::vector<base::Json> events;
    std::size_t requests_passed_over = 0;  // clip requests the listing's bounds left out
    bool listing_cut_short = false;        // the folder holds more entries than a listing walks
};

/** What the user is told when the listing passed clip requests over or was cut short; empty when neither. */
std::string listing_problem(const ResolveStatus& status);

/**
 * {state, installed, version, edition, helperInstalled, folder, message, requests, receipts,
 * events, listingProblem}. Takes the status whole, so the listed records move into the
 * answer uncopied. When the listing passed clip requests over or was cut short, the message
 * ends with that and `listingProblem` holds it (else null), for the page to say at once.
 */
base::Json to_json(ResolveStatus status);

/** The user's sentence for a state. */
const char* state_message(ConnectionState state);

/** Resolve as installed under `install_root`, and the bridge folder (created when missing). */
base::Result<ResolveStatus> resolve_status(const std::filesystem::path& install_root);

/** Deletes the clip request `<jobId>.source.json`; nothing to delete is no failure. */
base::Result<void> resolve_consume_source(const std::string& job_id);

/** Writes resolve-diagnostics-<seconds>.txt into the bridge folder; returns its path as text. */
base::Result<std::string> resolve_diagnostics();
/** The same with the time given, so that two reports in one second can be tested. */
base::Result<std::string> write_diagnostics(std::uint64_t unix_seconds);

/** Always fails with the instruction to send a clip from Resolve. */
base::Result<void> resolve_try_sample();

}  // namespace resolve
