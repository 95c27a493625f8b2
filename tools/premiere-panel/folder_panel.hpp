#pragma once
// The Premiere panel's side of the bridge folder, as the application expects the panel to
// behave: its heartbeat `panel.json`, clip requests written once per job, receipts for the
// stories it imports, and the files it reads back (the application's heartbeat, answers,
// stories and the workflow stage). Files are written in place, as a panel may.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace premiere_panel {

inline constexpr const char* kPanelVersion = "1.4.0";
inline constexpr const char* kPremiereVersion = "25.1.0";

/** A clip request for the clip at `media_path`, 25 fps and `seconds` long. */
base::Json source_request(const std::string& job_id, const std::string& media_path, double seconds = 24.0);

class FolderPanel {
public:
    explicit FolderPanel(std::filesystem::path bridge_folder);

    const std::filesystem::path& folder() const { return folder_; }

    /** Writes the heartbeat: protocol 1, `updated_at`, versions, and the credential once paired. */
    void beat(std::uint64_t updated_at, const std::optional<std::string>& credential = std::nullopt) const;

    /** Use selected clip: writes `<jobId>.source.json` unless the job has one already. */
    bool request_clip(const base::Json& request) const;

    /** Writes the receipt for an imported story. */
    void write_receipt(const std::string& job_id, const std::string& state,
                       const std::optional<std::string>& message = std::nullopt) const;

    /** Writes any file of the folder with the given bytes. */
    void write_raw(const std::string& name, const std::string& bytes) const;

    /** What the panel reads: `desktop.json`, `<jobId>.accepted.json`, `<jobId>.story.json`, `workflow.json`. */
    std::optional<base::Json> read_json(const std::string& name) const;
    std::optional<base::Json> desktop() const { return read_json("desktop.json"); }
    std::optional<base::Json> answer(const std::string& job_id) const { return read_json(job_id + ".accepted.json"); }
    std::optional<base::Json> story(const std::string& job_id) const { return read_json(job_id + ".story.json"); }
    std::optional<base::Json> workflow() const { return read_json("workflow.json"); }

private:
    std::filesystem::path folder_;
};

/** A folder pairing the panel started: its exchange folder, request id, code and URL. */
struct FolderPairing {
    std::filesystem::path folder;
    std::string request_id;
    std::string code;
    std::string url;  // orvane://premiere-pairing?folder=...&request=...
};

/**
 * Makes `OrvaneExchange` under `parent` (for this user only), writes `pairing-request.json`
 * with `request_id` and `code`, and returns the URL the panel would open.
 */
FolderPairing start_folder_pairing(const std::filesystem::path& parent, const std::string& request_id,
                                   const std::string& code);

/** Rewrites the request of a started pairing (a new code, another kind or protocol). */
void write_pairing_request(const FolderPairing& pairing, const base::Json& request);

/** The application's answer, `pairing-ack.json`, once written. */
std::optional<base::Json> read_acknowledgement(const FolderPairing& pairing);

/** Form encoding of a query value: every byte but unreserved ones as %XX ("+" included). */
std::string percent_encode(const std::string& value);

}  // namespace premiere_panel
