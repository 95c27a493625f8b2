/*
 * Exchanges JSON with the application through files in a folder. Writing goes through write_file,
 * which throws on failure, while reading goes through read_json_file, which answers nullopt
 * instead, so callers can poll for files that have not appeared yet. A FolderPanel keeps nothing
 * but its folder path, so what was sent before is known only from the files. Pairing starts with
 * start_folder_pairing, and the struct it returns tells write_pairing_request and
 * read_acknowledgement where to work.
 */
#include "tools/premiere-panel/folder_panel.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace premiere_panel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kTicksPerSecond = 254016000000ULL;

// A failed open leaves the stream in a failed state, so the one check after the insertion also
// catches a missing folder.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("the panel could not write " + path.string());
}

// Malformed text gives nullopt just like a missing file, so an object caught half written reads as
// not there yet.
std::optional<base::Json> read_json_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return base::Json::parse(text.str());
    } catch (const base::Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

base::Json source_request(const std::string& job_id, const std::string& media_path, double seconds) {
    const std::uint64_t ticks_per_frame = kTicksPerSecond / 25;
    // The cast drops a part frame: 1.5 seconds is 37.5 frames and counts as 37. The default 24
    // seconds makes 600 frames of 10160640000 ticks, 6096384000000 in total. `seconds` must not be
    // negative.
    const auto duration = static_cast<std::uint64_t>(seconds * 25) * ticks_per_frame;
    return base::Json{
        {"protocol", 1},
        {"kind", "source"},
        {"jobId", job_id},
        {"createdAt", "2025-03-01T10:00:00.000Z"},
        {"source",
         {
             {"projectId", "project-1"},
             {"projectPath", "/projects/Garden.prproj"},
             {"projectName", "Garden"},
             {"itemId", "item-7"},
             {"name", fs::path(media_path).filename().string()},
             {"mediaPath", media_path},
             {"durationTicks", std::to_string(duration)},
             {"startTicks", "0"},
             {"ticksPerFrame", std::to_string(ticks_per_frame)},
         }},
    };
}

FolderPanel::FolderPanel(fs::path bridge_folder) : folder_(std::move(bridge_folder)) {}

void FolderPanel::beat(std::uint64_t updated_at, const std::optional<std::string>& credential) const {
    base::Json heartbeat{{"protocol", 1},
                         {"updatedAt", updated_at},
                         {"panelVersion", kPanelVersion},
                         {"premiereVersion", kPremiereVersion}};
    if (credential) heartbeat["credential"] = *credential;
    write_raw("panel.json", heartbeat.dump());
}

bool FolderPanel::request_clip(const base::Json& request) const {
    const fs::path path = folder_ / (request.at("jobId").get<std::string>() + ".source.json");
    // A second request for a job leaves the first file untouched, even when its content differs.
    if (fs::exists(path)) return false;
    write_file(path, request.dump());
    return true;
}

void FolderPanel::write_receipt(const std::string& job_id, const std::string& state,
                                const std::optional<std::string>& message) const {
    base::Json receipt{{"jobId", job_id}, {"state", state}};
    if (message) receipt["message"] = *message;
    // Unlike a clip request, a receipt replaces the earlier one for the same job.
    write_raw(job_id + ".receipt.json", receipt.dump());
}

void FolderPanel::write_raw(const std::string& name, const std::string& bytes) const { write_file(folder_ / name, bytes); }

std::optional<base::Json> FolderPanel::read_json(const std::string& name) const { return read_json_file(folder_ / name); }

FolderPairing start_folder_pairing(const fs::path& parent, const std::string& request_id, const std::string& code) {
    FolderPairing pairing;
    pairing.folder = parent / "OrvaneExchange";
    // write_file creates no directories, so this comes first; a folder left by an earlier pairing
    // is reused with its files.
    fs::create_directories(pairing.folder);
    ::chmod(pairing.folder.c_str(), 0700);
    pairing.request_id = request_id;
    pairing.code = code;
    // The code is left out of the URL and goes into the request file instead.
    pairing.url = "orvane://premiere-pairing?folder=" + percent_encode(pairing.folder.string()) +
                  "&request=" + percent_encode(request_id);
    write_pairing_request(pairing, base::Json{{"protocol", 1}, {"kind", "pairing"}, {"requestId", request_id}, {"code", code}});
    return pairing;
}

void write_pairing_request(const FolderPairing& pairing, const base::Json& request) {
    write_file(pairing.folder / "pairing-request.json", request.dump());
}

std::optional<base::Json> read_acknowledgement(const FolderPairing& pairing) {
    return read_json_file(pairing.folder / "pairing-ack.json");
}

std::string percent_encode(const std::string& value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // Plain char may be signed, and a negative value would index outside kDigits. The byte
        // 0xC3 gives digits 12 and 3, hence %C3.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0xF];
        }
    }
    return encoded;
}

}  // namespace premiere_panel
