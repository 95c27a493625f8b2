/*
 * Builds a report from a fixed list of members and writes it into the bridge folder in use. The
 * panel's heartbeat is read and the report written through one open descriptor, so both belong to
 * the same folder even if its path is replaced meanwhile.
 */
#include "bridges/premiere/diagnostics.hpp"

#include "base/json_exact.hpp"
#include "bridges/premiere/exchange_files.hpp"

namespace premiere {

namespace fs = std::filesystem;

const char* build_platform() { return "linux"; }

// Chosen when compiling, so a 32-bit build on a 64-bit processor reports "x86".
const char* build_architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

base::Result<fs::path> diagnostics(const base::AppHandle& app, std::uint64_t other_user_connections_closed,
                                   const Clock& clock) {
    const BridgeFolder folder = OV_TRY(resolve_root(app));
    // Only two members of the panel's heartbeat are copied; whatever else it holds stays out.
    const base::Result<base::Json> panel = read_at(folder.fd(), "panel.json");
    // An unreadable heartbeat and an absent member both give null; a found value keeps its JSON
    // type.
    const auto from_panel = [&](const char* key) {
        const base::Json* found = panel ? base::find_member(*panel, key) : nullptr;
        return found != nullptr ? *found : base::Json(nullptr);
    };
    // `transport` tells whether a record parses, not which folder was opened: with a paired folder
    // since deleted it still says "automatic-folder".
    const base::Json report{
        {"appVersion", kAppVersion},
        {"architecture", build_architecture()},
        {"generatedAt", clock()},
        {"note", "No keys, exchange locations, transcripts, source paths, project names or raw errors included."},
        {"otherUserConnectionsClosed", other_user_connections_closed},
        {"panelVersion", from_panel("panelVersion")},
        {"platform", build_platform()},
        {"premiereVersion", from_panel("premiereVersion")},
        {"protocol", kProtocol},
        {"transport", auto_pair(app) ? "automatic-folder" : "manual-folder"},
    };
    OV_TRY_VOID(atomic_at(folder.fd(), "diagnostics.json", report));
    return folder.path / "diagnostics.json";
}

}  // namespace premiere
