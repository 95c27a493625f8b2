#pragma once
// The names of the shell's own commands, which the page calls beside the application's
// commands. The page bridge registers shell commands only by these, so this list is the
// set of shell commands there are. GTK-free, for checks that need no window.

#include <array>
#include <cstddef>
#include <string_view>

namespace shell {

enum class ShellCommand {
    EventListen,
    EventUnlisten,
    OpenDialog,
    SaveDialog,
    ReadTextFile,
    WriteTextFile,
    Exit,
    Restart,
    ReadyToClose,
    HoldClose,
    CloseCalledOff,
    UpdaterCheck,
    UpdaterDownloadAndInstall,
};

struct ShellCommandName {
    ShellCommand command;
    std::string_view name;
};

/** Every shell command with its name, in the order of `ShellCommand`. */
inline constexpr std::array kShellCommandNames{
    ShellCommandName{ShellCommand::EventListen, "plugin:event|listen"},
    ShellCommandName{ShellCommand::EventUnlisten, "plugin:event|unlisten"},
    ShellCommandName{ShellCommand::OpenDialog, "plugin:dialog|open"},
    ShellCommandName{ShellCommand::SaveDialog, "plugin:dialog|save"},
    ShellCommandName{ShellCommand::ReadTextFile, "plugin:fs|read_text_file"},
    ShellCommandName{ShellCommand::WriteTextFile, "plugin:fs|write_text_file"},
    ShellCommandName{ShellCommand::Exit, "plugin:process|exit"},
    ShellCommandName{ShellCommand::Restart, "plugin:process|restart"},
    ShellCommandName{ShellCommand::ReadyToClose, "plugin:process|ready_to_close"},
    ShellCommandName{ShellCommand::HoldClose, "plugin:process|hold_close"},
    ShellCommandName{ShellCommand::CloseCalledOff, "plugin:process|close_called_off"},
    ShellCommandName{ShellCommand::UpdaterCheck, "plugin:updater|check"},
    ShellCommandName{ShellCommand::UpdaterDownloadAndInstall, "plugin:updater|download_and_install"},
};

namespace detail {
constexpr bool names_follow_the_commands() {
    for (std::size_t at = 0; at < kShellCommandNames.size(); ++at) {
        if (static_cast<std::size_t>(kShellCommandNames[at].command) != at) return false;
    }
    return static_cast<std::size_t>(ShellCommand::UpdaterDownloadAndInstall) + 1 == kShellCommandNames.size();
}
}  // namespace detail
static_assert(detail::names_follow_the_commands(), "every shell command has one name, in the enum's order");

constexpr std::string_view shell_command_name(ShellCommand command) {
    return kShellCommandNames[static_cast<std::size_t>(command)].name;
}

}  // namespace shell
