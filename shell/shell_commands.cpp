#include "shell/shell_commands.hpp"


#include <climits>

#include "base/json_fields.hpp"
#include "shell/text_files.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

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
    bridge.add_shell_command("plugin:dialog|open", [&dialogs, &scope](const std::string&, const base::Json& args,
                                                                      base::Responder& responder) {
        auto request = read_open_request(args);
        if (!request) {
            responder.reject(request.error());
            return true;
        }
        auto shared = std::make_shared<base::Responder>(std::move(responder));
        const bool directory = request->directory;
        dialogs.open(*request, [shared, &scope, directory](std::optional<fs::path> chosen) {
            if (chosen) add_picked(scope, *chosen, directory);
            shared->resolve(path_or_null(chosen));
        });
        return true;
    });
    bridge.add_shell_command("plugin:dialog|save", [&dialogs, &scope](const std::string&, const base::Json& args,
                                                                      base::Responder& responder) {
        auto request = read_save_request(args);
        if (!request) {
            responder.reject(request.error());
            return true;
        }
        auto shared = std::make_shared<base::Responder>(std::move(responder));
        dialogs.save(*request, [shared, &scope](std::optional<fs::path> chosen) {
            if (chosen) scope.allow_file(*chosen);
            shared->resolve(path_or_null(chosen));
        });
        return true;
    });
}

void add_text_file_commands(PageBridge& bridge, FileScope& scope) {
    bridge.add_shell_command("plugin:fs|read_text_file", [&scope](const std::string& name, const base::Json& args,
                                                                  base::Responder& responder) {
        auto fields = base::Fields::record(args, name);
        auto path = fields ? fields->text("path") : base::Result<std::string>(base::error(fields.error()));
        if (!path) {
            responder.reject(path.error());
            return true;
        }
        auto allowed = scope.check(*path);
        if (!allowed) {
            responder.reject(allowed.error());
            return true;
        }
        auto text = read_text_file(*allowed);
        if (!text) {
            responder.reject(text.error());
            return true;
        }
        responder.resolve(std::move(*text));
        return true;
    });
    bridge.add_shell_command("plugin:fs|write_text_file", [&scope](const std::string& name, const base::Json& args,
                                                                   base::Responder& responder) {
        auto fields = base::Fields::record(args, name);
        if (!fields) {
            responder.reject(fields.error());
            return true;
        }
        auto path = fields->text("path");
        auto text = path ? fields->text("text") : path;
        if (!path || !text) {
            responder.reject(!path ? path.error() : text.error());
            return true;
        }
        auto allowed = scope.check(*path);
        if (!allowed) {
            responder.reject(allowed.error());
            return true;
        }
        auto written = write_text_file(*allowed, *text);
        if (!written) {
            responder.reject(written.error());
            return true;
        }
        responder.resolve(nullptr);
        return true;
    });
}

void add_process_commands(PageBridge& bridge, ProcessControl control) {
    auto shared = std::make_shared<ProcessControl>(std::move(control));
    bridge.add_shell_command("plugin:process|exit", [shared](const std::string&, const base::Json& args,
                                                             base::Responder& responder) {
        int code = 0;
        if (args.is_object() && args.contains("code") && !args["code"].is_null()) {
            if (!args["code"].is_number_integer()) {
                responder.reject("The exit code must be a whole number.");
                return true;
            }
            const auto given = args["code"].get<long long>();
            code = given < INT_MIN || given > INT_MAX ? 1 : static_cast<int>(given);
        }
        responder.resolve(nullptr);
        shared->exit(code);
        return true;
    });
    bridge.add_shell_command("plugin:process|restart", [shared](const std::string&, const base::Json&,
                                                                base::Responder& responder) {
        responder.resolve(nullptr);
        shared->restart();
        return true;
    });
}

}  // namespace shell
