/*
 * Registers the system query and the commands for the stored key, all run on the main thread. The
 * key commands each build a store over the session keyring for the one call, so no key is kept
 * here between calls.
 */
#include "app/commands/command_groups.hpp"
#include "app/keys/key_store.hpp"
#include "app/system/system_info.hpp"

namespace app {

void add_system_commands(CommandTable& table) {
    table.add_main("system_info", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return system::to_json(system::system_info());
    });

    table.add_main("store_openai_key", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const std::string value = OV_TRY(args.text("value"));
        keys::OpenAiKeyStore keys(keys::session_keyring());
        // An error from the store is returned here, so null is answered only after the store
        // reported success.
        OV_TRY_VOID(keys.store_openai_key(value));
        return base::Json(nullptr);
    });

    table.add_main("get_openai_key", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        keys::OpenAiKeyStore keys(keys::session_keyring());
        return base::Json(OV_TRY(keys.get_openai_key()));
    });

    table.add_main("has_openai_key", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        keys::OpenAiKeyStore keys(keys::session_keyring());
        // Answers a plain value with no error path of its own, unlike the read above, whose
        // failure reaches the page as an error.
        return base::Json(keys.has_openai_key());
    });
}

}  // namespace app
