/*
 * Answers a pairing request that the panel left in its exchange folder. `proof_request` checks the
 * folder and the request and returns the resolved path, the code and the open folder. Showing the
 * code and deciding on it both go through that check, so a decision does not rest on an earlier
 * look. An approval stores the pairing record first and then writes the acknowledgement into the
 * checked folder; a denial writes the acknowledgement alone. Disconnecting removes the record.
 */
#include "bridges/premiere/folder_pairing.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/crypto/random_token.hpp"
#include "base/files/utf8.hpp"
#include "base/json_exact.hpp"
#include "base/os_error.hpp"
#include "bridges/premiere/exchange_files.hpp"

namespace premiere {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidRequestText = "Invalid automatic connection request.";
constexpr const char* kNotExchangeFolderText = "This is not an Orvane panel exchange folder.";
constexpr std::size_t kCodeLength = 8;
constexpr std::size_t kCredentialBytes = 32;

// realpath allocates its result with malloc when given no buffer, so it has to be released with
// free and not delete.
struct Free {
    void operator()(char* memory) const { ::free(memory); }
};

// Exact comparison, with case significant. A missing member arrives as null and is refused like a
// value that is not text.
bool is_text_in(const base::Json* value, std::initializer_list<std::string_view> allowed) {
    if (value == nullptr || !value->is_string()) return false;
    for (const std::string_view text : allowed) {
        if (value->get_ref<const std::string&>() == text) return true;
    }
    return false;
}

// Accepts exactly eight hexadecimal digits and returns them in upper case: "abcd1234" becomes
// "ABCD1234", while "ABCDEFG1" is refused for its G.
std::optional<std::string> pairing_code(const base::Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string code = value->get<std::string>();
    if (code.size() != kCodeLength) return std::nullopt;
    for (char& c : code) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    return code;
}

}  // namespace

base::Result<ConfirmedRequest> proof_request(const std::string& folder, const std::string& request_id) {
    if (!is_job_id(request_id)) return base::error(kInvalidRequestText);
    // realpath takes a C string and would stop at an embedded NUL, resolving a shorter path than
    // the one passed in.
    if (folder.size() > kMaxFolderArgumentBytes || folder.find('\0') != std::string::npos) {
        return base::error(kInvalidRequestText);
    }
    // realpath makes the path absolute from the working folder, resolves every link and
    // removes "." and ".."; it fails unless the path exists.
    std::unique_ptr<char, Free> resolved(::realpath(folder.c_str(), nullptr));
    if (resolved == nullptr) return base::error("The panel exchange folder is unavailable.");
    const fs::path canonical = resolved.get();
    // The path is later stored as text in the JSON pairing record, which has to be UTF-8.
    if (!base::is_valid_utf8(canonical.native())) return base::error(kInvalidRequestText);
    // Only a folder of this user that nobody else may write can carry the user's pairing:
    // another user's folder would receive the credential and be trusted as the bridge. The
    // folder is checked as opened, and the request read and the answer written through that
    // descriptor, so a folder swapped in at the path meanwhile is never used.
    if (canonical.filename() != kExchangeFolderName) return base::error(kNotExchangeFolderText);
    OpenedFolder opened = open_exchange_folder(canonical);
    if (!opened.check.usable) return base::error(kNotExchangeFolderText);

    const base::Json request = OV_TRY(read_at(opened.descriptor.get(), "pairing-request.json"));
    const base::Json* protocol = base::find_member(request, "protocol");
    // The protocol pointer is tested before it is dereferenced. The id in the file must equal the
    // caller's, so a request that has been replaced by one with another id is refused.
    if (protocol == nullptr || !base::is_integer(*protocol, kProtocol) ||
        !is_text_in(base::find_member(request, "kind"), {"pairing", "pairing-proof"}) ||
        !is_text_in(base::find_member(request, "requestId"), {request_id})) {
        return base::error("The automatic connection request does not match the panel.");
    }
    auto code = pairing_code(base::find_member(request, "code"));
    if (!code) return base::error("Invalid automatic connection code.");
    // The open folder moves to the caller along with the result, so an answer can go into the very
    // folder that was checked, whatever the path names by then.
    return ConfirmedRequest{canonical, *code, std::move(opened.descriptor)};
}

// The generator's own error is replaced by a fixed text.
base::Result<std::string> random_credential() {
    auto credential = base::random_token(kCredentialBytes);
    if (!credential) return base::error("Could not create pairing credential.");
    return credential;
}

// Changes nothing: the code is for display, and the opened folder is not kept for the later
// decision.
base::Result<base::Json> folder_pairing_request(const std::string& folder, const std::string& request_id) {
    const ConfirmedRequest confirmed = OV_TRY(proof_request(folder, request_id));
    return base::Json{{"code", confirmed.code}};
}

base::Result<void> folder_pairing_decide(const base::AppHandle& app, const std::string& folder,
                                         const std::string& request_id, const std::string& code, bool allow,
                                         const Clock& clock) {
    // The panel may have changed its request since it was shown: check everything again.
    const ConfirmedRequest confirmed = OV_TRY(proof_request(folder, request_id));
    // The confirmed code is in upper case, so the caller must pass it as `folder_pairing_request`
    // returned it; "abcd1234" does not match "ABCD1234".
    if (code != confirmed.code) return base::error("The pairing code no longer matches the panel request.");

    std::string credential;
    // The record is stored before the panel hears of the approval. If saving fails, the function
    // returns here, and the panel is not told to use a credential the application did not keep.
    if (allow) {
        credential = OV_TRY(random_credential());
        const AutoPair record{path_text(confirmed.folder), credential, std::string(kAppVersion)};
        const fs::path record_path = OV_TRY(auto_path(app));
        OV_TRY_VOID(atomic(record_path, to_json(record)));
    }
    const base::Json acknowledgement{
        {"appVersion", kAppVersion},
        {"code", confirmed.code},
        {"credential", credential},
        {"kind", "pairing"},
        {"protocol", kProtocol},
        {"requestId", request_id},
        {"state", allow ? "approved" : "denied"},
        {"updatedAt", clock()},
    };
    // Written through the descriptor from the check and not through the path, which may lead
    // elsewhere by now.
    return atomic_at(confirmed.descriptor.get(), "pairing-ack.json", acknowledgement);
}

base::Result<void> auto_disconnect(const base::AppHandle& app) {
    const fs::path record = OV_TRY(base_root(app)) / kAutoPairFileName;
    // A record that is already gone counts as success, so disconnecting twice is no error.
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) return base::error(base::os_error_text(errno));
    return {};
}

}  // namespace premiere
