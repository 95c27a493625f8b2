// The shell alone, with a URL handler that raises "url-opened" for every URL given to the
// application, for window tests of the route by which URLs reach the page.
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    shell::Shell shell(ui::build_application_context());
    shell.set_url_handler([&shell](const std::string& url) {
        shell.emit_url_event("url-opened", base::Json(url));
        shell.present_window();
    });
    return shell.run(argc, argv);
}
