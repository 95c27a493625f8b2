#pragma once
// The shell's own commands for the page (names in shell/shell_command_names.hpp):
//   "plugin:dialog|open"            {directory?, filters?, title?}      → path or null
//   "plugin:dialog|save"            {defaultPath?, filters?, title?}    → path or null
//   "plugin:fs|read_text_file"      {path}                              → text
//   "plugin:fs|write_text_file"     {path, text}                        → null
//   "plugin:process|exit"           {code?}                             → (the process ends)
//   "plugin:process|restart"        {}                                  → (the process starts again)
//   "plugin:process|ready_to_close" {}                                  → null (the page stored what it held)
//   "plugin:process|hold_close"     {}                                  → null (the page asks the user first)
//   "plugin:process|close_called_off" {}                                → null (the user kept the window open)
// Chosen paths join the text-file scope; reads and writes outside the scope are refused.

#include <functional>

#include "shell/dialogs.hpp"
#include "shell/file_scope.hpp"
#include "shell/page_bridge.hpp"

namespace shell {

void add_dialog_commands(PageBridge& bridge, Dialogs& dialogs, FileScope& scope);
void add_text_file_commands(PageBridge& bridge, FileScope& scope);

struct ProcessControl {
    std::function<void(int code)> exit;
    std::function<void()> restart;
    /** The page's answer to a close request (shell/close_request.hpp). */
    std::function<void()> ready_to_close;
    /** The page asks the user before the close goes on (shell/close_request.hpp). */
    std::function<void()> hold_close;
    /** The user, asked, chose to keep the window open: the close ends there. */
    std::function<void()> close_called_off;
};
void add_process_commands(PageBridge& bridge, ProcessControl control);

}  // namespace shell
