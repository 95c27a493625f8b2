#pragma once
// Folder pairing: a panel makes a folder named "OrvaneExchange", writes a pairing request
// with a code into it and opens the application's URL; once the user approves the code,
// the folder becomes the bridge folder and the panel receives a credential to repeat in its
// heartbeat.

#include <filesystem>
#include <string>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

inline constexpr const char* kExchangeFolderName = "OrvaneExchange";
inline constexpr std::size_t kMaxFolderArgumentBytes = 4096;

/** A pairing request that the panel's files confirm. */
struct ConfirmedRequest {
    std::filesystem::path folder;  // canonical exchange folder
    std::string code;              // the pairing code, upper case
    base::UniqueFd descriptor;     // the folder as checked: the answer is written through it
};

/** Checks the panel's request in `folder` for the request id `request_id`. */
base::Result<ConfirmedRequest> proof_request(const std::string& folder, const std::string& request_id);

/** 32 random bytes as 64 lower-case hexadecimal digits. */
base::Result<std::string> random_credential();

/** `premiere_folder_pairing_request`: {code} of a confirmed request; writes nothing. */
base::Result<base::Json> folder_pairing_request(const std::string& folder, const std::string& request_id);

/** `premiere_folder_pairing_decide`: on approval stores the record, then answers the panel. */
base::Result<void> folder_pairing_decide(const base::AppHandle& app, const std::string& folder,
                                         const std::string& request_id, const std::string& code, bool allow,
                                         const Clock& clock = now);

/** `premiere_auto_disconnect`: removes the folder-pairing record. */
base::Result<void> auto_disconnect(const base::AppHandle& app);

}  // namespace premiere
