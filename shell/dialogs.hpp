#pragma once
// Open and save dialogs for the page, answered asynchronously (the main loop keeps running
// while a dialog is up). Two forms: the desktop's file chooser, and a script of answers for
// tests of the real window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/result.hpp"

typedef struct _GtkWindow GtkWindow;

namespace shell {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenDialogRequest {
    bool directory = false;
    std::vector<DialogFilter> filters;
    std::string title;
};

struct SaveDialogRequest {
    /** A file name, or a path whose folder the dialog opens in. */
    std::string default_path;
    std::vector<DialogFilter> filters;
    std::string title;
};

/** The chosen path, or nothing when the user cancelled. Called once, on the main thread. */
using DialogAnswer = std::function<void(std::optional<std::filesystem::path> chosen)>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void open(const OpenDialogRequest& request, DialogAnswer answer) = 0;
    virtual void save(const SaveDialogRequest& request, DialogAnswer answer) = 0;
};

/** The desktop's file chooser (a portal where one runs), modal over `parent()`. */
std::unique_ptr<Dialogs> native_dialogs(std::function<GtkWindow*()> parent);

/**
 * Dialogs answered from a file of JSON lines, one answer per dialog, taken in order; the
 * file is read again for every dialog, so a test may append answers while the program runs.
 * Each line is an object: {"path": "/chosen/file"} answers with that path, {"cancel": true}
 * (or a missing line) answers as a cancelled dialog. An optional "kind" ("open" or "save")
 * must match the dialog that consumes the line, else the dialog is cancelled and a warning
 * is written to standard error. Used with --automation when ORVANE_DIALOG_SCRIPT names the file.
 */
std::unique_ptr<Dialogs> scripted_dialogs(std::filesystem::path script);

/** Reads the page's dialog arguments ({directory, filters, title} / {defaultPath, filters, title}). */
base::Result<OpenDialogRequest> read_open_request(const base::Fields& args);
base::Result<SaveDialogRequest> read_save_request(const base::Fields& args);

}  // namespace shell
