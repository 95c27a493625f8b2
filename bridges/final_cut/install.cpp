#include "bridges/final_cut/install.hpp"

#include <atomic>
#include <mutex>
#include <string_view>

#include "base/files/utf8.hpp"
#include "bridges/final_cut/transfer_view.hpp"
#include "shell/shell.hpp"

namespace final_cut {

namespace {

// The application handle, filled once; events go out only once it holds one.
std::once_flag app_filled;
std::atomic<base::AppHandle*> app{nullptr};

// The one transfer view, kept until the process ends.
TransferView* bridge = nullptr;

}  // namespace

void event(const char* name, const char* payload) {
    base::AppHandle* handle = app.load();
    if (handle == nullptr || name == nullptr) return;
    handle->emit(base::repair_utf8(name), base::Json(base::repair_utf8(payload != nullptr ? payload : "")));
}

base::Result<void> install(shell::Shell& shell, std::shared_ptr<CardBoard> board) {
    std::call_once(app_filled, [&shell]() { app.store(&shell.handle()); });
    if (shell.window("main") == nullptr || shell.main_view() == nullptr || shell.drops() == nullptr) {
        return base::error("Main window missing");
    }
    if (bridge == nullptr) {
        bridge = new TransferView(GTK_WIDGET(shell.main_view()), *shell.drops(), std::move(board),
                                  [](const char* name, const char* payload) { event(name, payload); });
    }
    shell.set_url_handler([&shell](const std::string& url) {
        const auto raised = url_event(url);
        if (!raised) return;
        shell.emit_url_event(raised->name, base::Json(raised->payload));
        shell.present_window();
    });
    return {};
}

}  // namespace final_cut
