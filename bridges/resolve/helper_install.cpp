#include "bridges/resolve/helper_install.hpp"

#include <array>

#include "base/os_error.hpp"
#include "bridges/resolve/helper_scripts.hpp"
#include "bridges/resolve/resolve_files.hpp"
#include "bridges/resolve/resolve_folders.hpp"

namespace resolve {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 5> kOlderHelperNames = {
    "config.lua", "Check connection.lua", "Send clip to Orvane.lua", "Create Orvane timeline.lua",
    "Orvane configuration.lua",
};

void delete_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::string helper_config_text(const fs::path& bridge_folder) {
    return "return { bridgeFolder = " + lua_quote(path_text(bridge_folder)) +
           ", protocol = 1, helperVersion = " + std::to_string(kHelperVersion) + " }\n";
}

base::Result<void> resolve_install() {
    const fs::path bridge = OV_TRY(bridge_dir());
    const fs::path scripts = OV_TRY(script_dir());
    std::error_code failure;
    fs::create_directories(scripts, failure);
    if (failure) return base::error(base::os_error_text(failure));
    for (const char* name : kOlderHelperNames) delete_quietly(scripts / name);

    OV_TRY_VOID(atomic(scripts / kConfigFileName, helper_config_text(bridge)));
    for (const HelperScript& script : helper_scripts()) {
        OV_TRY_VOID(atomic(scripts / script.file_name, script.text));
    }
    return {};
}

base::Result<void> resolve_remove() {
    const fs::path scripts = OV_TRY(script_dir());
    for (const char* name : kOlderHelperNames) delete_quietly(scripts / name);
    delete_quietly(scripts / kConfigFileName);
    for (const HelperScript& script : helper_scripts()) delete_quietly(scripts / script.file_name);
    return {};
}

}  // namespace resolve
