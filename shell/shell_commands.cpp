/*
 * Registers the page's dialog, text-file and process commands on the bridge. The dialog and
 * text-file handlers share one file scope: a path chosen in a dialog is added to it, and a later
 * read or write must pass its check. Those handlers keep references, so the scope and the dialogs
 * must outlive them.
 */
#include "shell/shell_commands.hpp"

#include <climits>
#include <cstdint>

#include "base/json_fields.hpp"
#include "shell/text_files.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// No chosen path is an ordinary null answer, not an error.
base::Json path_or_null(const std::optional<fs::path>& chosen) {
    return chosen ? base::Json(chosen->native()) : base::Json(nullptr);
}

// A picked folder opens the files directly inside it; a picked file opens itself.
void add_picked(FileScope& scope, const fs::path& chosen, bool directory) {
    if (directory) {
        scope.allow_folder_children(chosen);
    } else {
        scope.allow_file(chosen);
    }
}

}  // namespace

void add_dialog_commands(PageBridge& bridge, Dialogs& dialogs, FileScope& scope) {
    bridge.add_deferred_shell_command(
        ShellCommand::OpenDialog,
        [&dialogs, &scope](const base::Fields& args, base::Responder& responder) -> base::Result<void> {
            // Bad arguments return here, while the responder is still the caller's and has not
            // been moved away.
            const auto request = OV_TRY(read_open_request(args));
            // The callback may run after this handler has returned, so it shares ownership of the
            // responder instead of using the reference.
            auto shared = std::make_shared<base::Responder>(std::move(responder));
            const bool directory = request.directory;
            dialogs.open(request, [shared, &scope, directory](std::optional<fs::path> chosen) {
                // The scope grows before the page gets the path, so a read sent at once on that
                // answer already passes the check.
                if (chosen) add_picked(scope, *chosen, directory);
                shared->resolve(path_or_null(chosen));
            });
            // Success here means only that the dialog was requested; the page's answer comes from
            // the callback.
            return {};
        });
    bridge.add_deferred_shell_command(
        ShellCommand::SaveDialog,
        [&dialogs, &scope](const base::Fields& args, base::Responder& responder) -> base::Result<void> {
            const auto request = OV_TRY(read_save_request(args));
            auto shared = std::make_shared<base::Responder>(std::move(responder));
            dialogs.save(request, [shared, &scope](std::optional<fs::path> chosen) {
                if (chosen) scope.allow_file(*chosen);
                shared->resolve(path_or_null(chosen));
            });
            return {};
        });
}

void add_text_file_commands(PageBridge& bridge, FileScope& scope) {
    bridge.add_shell_command(ShellCommand::ReadTextFile, [&scope](const base::Fields& args) -> base::Result<base::Json> {
        OV_TRY_VOID(args.require_record(shell_command_name(ShellCommand::ReadTextFile)));
        const auto path = OV_TRY(args.text("path"));
        const auto allowed = OV_TRY(scope.check(path));
        // Reads the path that the scope check returned, not the text the page sent.
        return base::Json(OV_TRY(read_text_file(allowed)));
    });
    bridge.add_shell_command(ShellCommand::WriteTextFile, [&scope](const base::Fields& args) -> base::Result<base::Json> {
        OV_TRY_VOID(args.require_record(shell_command_name(ShellCommand::WriteTextFile)));
        const auto path = OV_TRY(args.text("path"));
        const auto text = OV_TRY(args.text("text"));
        // Both arguments and the scope are checked before the write, so a refused call leaves the
        // file untouched.
        const auto allowed = OV_TRY(scope.check(path));
        OV_TRY_VOID(write_text_file(allowed, text));
        return base::Json(nullptr);
    });
}

// The handlers share ownership of one control, which therefore lives as long as they do. Each of
// its functions must be set, since calling an empty `std::function` throws.
void add_process_commands(PageBridge& bridge, ProcessControl control) {
    // All answer before the process ends, so that the page's call is settled first.
    auto shared = std::make_shared<ProcessControl>(std::move(control));
    bridge.add_deferred_shell_command(
        ShellCommand::Exit, [shared](const base::Fields& args, base::Responder& responder) -> base::Result<void> {
            const auto given = args.optional_integer("code");
            // Two layers: an empty outer value is a code of the wrong kind, which returns an error
            // and ends nothing; an empty inner value is a missing code, which becomes 0.
            if (!given) return base::error("The exit code must be a whole number.");
            const std::int64_t code = given->value_or(0);
            responder.resolve(nullptr);
            // A code that does not fit an int becomes 1 instead of being cut down: with a 32-bit
            // int, 4294967296 would otherwise narrow to 0 and look like success.
            shared->exit(code < INT_MIN || code > INT_MAX ? 1 : static_cast<int>(code));
            return {};
        });
    bridge.add_deferred_shell_command(ShellCommand::Restart, [shared](const base::Fields&, base::Responder& responder) {
        responder.resolve(nullptr);
        shared->restart();
        return base::Result<void>();
    });
    bridge.add_deferred_shell_command(ShellCommand::ReadyToClose, [shared](const base::Fields&, base::Responder& responder) {
        responder.resolve(nullptr);
        shared->ready_to_close();
        return base::Result<void>();
    });
    // The null only confirms the call; it does not wait for what the user decides.
    bridge.add_deferred_shell_command(ShellCommand::HoldClose, [shared](const base::Fields&, base::Responder& responder) {
        responder.resolve(nullptr);
        shared->hold_close();
        return base::Result<void>();
    });
    bridge.add_deferred_shell_command(ShellCommand::CloseCalledOff, [shared](const base::Fields&, base::Responder& responder) {
        responder.resolve(nullptr);
        shared->close_called_off();
        return base::Result<void>();
    });
}

}  // namespace shell
