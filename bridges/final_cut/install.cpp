/*
 * Connects the transfer view to the shell: the view's events go out through the application
 * handle, while opened URLs pass through url_event and become page events.
 */
#include "bridges/final_cut/install.hpp"

#include "base/files/utf8.hpp"
#include "shell/shell.hpp"

namespace final_cut {

base::Result<std::unique_ptr<TransferView>> install(shell::Shell& shell, std::shared_ptr<CardBoard> board) {
    if (shell.window("main") == nullptr || shell.main_view() == nullptr || shell.drops() == nullptr) {
        return base::error("Main window missing");
    }
    base::AppHandle& app = shell.handle();
    // The callback holds the handle by reference, so the handle must outlive the returned view.
    auto view = std::make_unique<TransferView>(
        GTK_WIDGET(shell.main_view()), *shell.drops(), std::move(board), [&app](const char* name, const char* payload) {
            if (name == nullptr) return;
            app.emit(base::repair_utf8(name), base::Json(base::repair_utf8(payload != nullptr ? payload : "")));
        });
    shell.set_url_handler([&shell](const std::string& url) {
        const auto raised = url_event(url);
        // A URL that raises no event also leaves the window where it is.
        if (!raised) return;
        shell.emit_url_event(raised->name, base::Json(raised->payload));
        shell.present_window();
    });
    return view;
}

}  // namespace final_cut
