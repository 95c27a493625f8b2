/*
 * Turns a caller's arguments into open and save requests, and answers such requests either with
 * GTK's native file chooser or from a script file. Both sit behind the same interface and hand the
 * result to a callback: a path, or nothing when the dialog was cancelled or could not be answered.
 * The native answer arrives with the chooser's response signal, the scripted one from an idle
 * source. The readers check the arguments one by one and return the first error instead of a
 * request.
 */
#include "shell/dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "base/glib/owners.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GObjectPtr;

namespace fs = std::filesystem;

namespace {

// GTK 3 file filters match glob patterns case-sensitively; "mp4" becomes "*.[mM][pP]4".
std::string case_insensitive_pattern(const std::string& extension) {
    std::string pattern = "*.";
    // Unsigned, because std::isalpha and its kin are undefined for the negative values a plain
    // char may hold in non-ASCII text.
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // In brackets a star or question mark stands for itself: "a?" becomes "*.[aA][?]".
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const DialogFilter& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            // A lone star means any file. Sent through the pattern builder it would become
            // "*.[*]", which matches only names that end in ".*".
            if (extension == "*") {
                gtk_file_filter_add_pattern(gtk_filter, "*");
            } else {
                gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(extension).c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

// The dialog and its answer, held from `show` until the dialog responds.
struct PendingDialog {
    GObjectPtr<GtkFileChooserNative> dialog;
    DialogAnswer answer;
};

// Any response but accept answers with nothing, and so does an accepted choice that has no local
// file name.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    std::optional<fs::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (name) chosen = fs::path(name.get());
    }
    // The callback is moved out and the record freed before it runs, so it may open another dialog
    // with nothing of this one still held. The chosen name must be read above, while the dialog's
    // reference is still there.
    DialogAnswer answer = std::move(pending->answer);
    pending.reset();
    answer(std::move(chosen));
}

void show(GtkFileChooserNative* dialog, DialogAnswer answer) {
    // Takes over the reference the chooser was created with. A native dialog is no widget that GTK
    // keeps alive by itself, so this record has to hold it while it shows.
    auto* pending = new PendingDialog{GObjectPtr<GtkFileChooserNative>(dialog), std::move(answer)};
    // The handler's data holds the dialog itself, and its one response frees both together.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class NativeDialogs final : public Dialogs {
public:
    explicit NativeDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    void open(const OpenDialogRequest& request, DialogAnswer answer) override {
        const GtkFileChooserAction action =
            request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        // The title may point into the request's own string, so it is used before this call
        // returns and not kept.
        const char* title = !request.title.empty() ? request.title.c_str() : (request.directory ? "Choose a folder" : "Open");
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent_(), action, nullptr, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
        // The answer is a filesystem path, which a remote location might not have.
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
        // Filters match file names, so they are left out when a folder is chosen.
        if (!request.directory) add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
        show(dialog, std::move(answer));
    }

    void save(const SaveDialogRequest& request, DialogAnswer answer) override {
        const char* title = !request.title.empty() ? request.title.c_str() : "Save";
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(title, parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        // The chooser itself asks before an existing file is chosen, so the path it answers with
        // may already exist.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (!request.default_path.empty()) {
            const fs::path given(request.default_path);
            // "/tmp/out.mp4" opens "/tmp" with "out.mp4" filled in, and "/tmp/" opens the folder
            // with no name. A relative "clips/out.mp4" gives only the name, as its folder depends
            // on the working directory.
            if (given.is_absolute() && given.has_parent_path()) {
                gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
            }
            if (given.has_filename()) gtk_file_chooser_set_current_name(chooser, given.filename().c_str());
        }
        add_filters(chooser, request.filters);
        show(dialog, std::move(answer));
    }

private:
    // Called for each dialog, not once, so the chooser belongs to the window as it is then; null
    // gives it no parent.
    std::function<GtkWindow*()> parent_;
};

// Plays the user from a file with one JSON object a line. Open and save dialogs draw on the same
// sequence, so the lines must stand in the order the dialogs are asked for.
class ScriptedDialogs final : public Dialogs {
public:
    explicit ScriptedDialogs(fs::path script) : script_(std::move(script)) {}

    void open(const OpenDialogRequest&, DialogAnswer answer) override { answer_later("open", std::move(answer)); }
    void save(const SaveDialogRequest&, DialogAnswer answer) override { answer_later("save", std::move(answer)); }

private:
    std::optional<fs::path> next_answer(const std::string& kind) {
        // Read afresh for each dialog, so lines appended during the run are found; removing
        // earlier ones would shift the count.
        std::ifstream input(script_);
        std::string line;
        std::size_t index = 0;
        while (std::getline(input, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            // Blank lines are not counted. With consumed_ at 2, the lines at index 0 and 1 are
            // passed over and the third is taken.
            if (index++ < consumed_) continue;
            // Counted before it is parsed, so a malformed line or one of the wrong kind is used up
            // too, and the next dialog moves on.
            ++consumed_;
            auto parsed = base::parse_json(line);
            if (!parsed || !parsed->is_object()) {
                std::fprintf(stderr, "dialog script: line %zu is not a JSON object\n", consumed_);
                return std::nullopt;
            }
            // A line without a kind serves either dialog.
            if (parsed->contains("kind") && (*parsed)["kind"] != kind) {
                std::fprintf(stderr, "dialog script: answer %zu is for another kind of dialog than %s\n", consumed_,
                             kind.c_str());
                return std::nullopt;
            }
            if (parsed->contains("path") && (*parsed)["path"].is_string()) {
                return fs::path((*parsed)["path"].get<std::string>());
            }
            // No path, or one that is not text, plays a user who cancels.
            return std::nullopt;
        }
        std::fprintf(stderr, "dialog script: no answer left for a %s dialog\n", kind.c_str());
        return std::nullopt;
    }

    // Answers from the main loop, as a real dialog would, never from inside the request.
    void answer_later(const std::string& kind, DialogAnswer answer) {
        // The script line is taken here, while the request is made, so answers follow the order of
        // requests. The work captures no pointer to this object, which may be gone by the time it
        // runs.
        auto* work = new std::function<void()>(
            [answer = std::move(answer), chosen = next_answer(kind)]() mutable { answer(std::move(chosen)); });
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Runs once; removing the source calls the destroy function below, which frees the
                // work.
                return G_SOURCE_REMOVE;
            },
            work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    fs::path script_;
    // How many answers have been used, over both kinds of dialog.
    std::size_t consumed_ = 0;
};

constexpr const char* kFilterText = "Each dialog filter needs a name and a list of extensions.";

base::Result<DialogFilter> read_filter(const base::Json& item) {
    const auto fields = base::Fields::record(item, "DialogFilter");
    if (!fields) return base::error(kFilterText);
    auto name = fields->text("name");
    auto extensions = fields->list<std::string>("extensions", base::read_text);
    if (!name || !extensions) return base::error(kFilterText);
    return DialogFilter{std::move(*name), std::move(*extensions)};
}

base::Result<std::vector<DialogFilter>> read_filters(const base::Fields& args) {
    const auto given = args.value("filters");
    // Missing and null both mean no filters, which is not an error.
    if (!given || given->is_null()) return std::vector<DialogFilter>{};
    if (!given->is_array()) return base::error("The dialog filters must be a list.");
    std::vector<DialogFilter> filters;
    // One bad entry fails the whole list; no partial list is returned.
    for (const base::Json& item : *given) filters.push_back(OV_TRY(read_filter(item)));
    return filters;
}

base::Result<std::string> optional_text(const base::Fields& args, const char* key) {
    const auto given = args.optional_text(key);
    // Two cases are kept apart: a value of the wrong type is an error, while an absent one becomes
    // an empty string, which the dialogs take as not given.
    if (!given) return base::error(std::string("The dialog's ") + key + " must be text.");
    return given->value_or(std::string());
}

}  // namespace

std::unique_ptr<Dialogs> native_dialogs(std::function<GtkWindow*()> parent) {
    return std::make_unique<NativeDialogs>(std::move(parent));
}

std::unique_ptr<Dialogs> scripted_dialogs(fs::path script) { return std::make_unique<ScriptedDialogs>(std::move(script)); }

base::Result<OpenDialogRequest> read_open_request(const base::Fields& args) {
    if (!args.is_object()) return base::error("The dialog options must be an object.");
    OpenDialogRequest request;
    const auto directory = args.optional_boolean("directory");
    if (!directory) return base::error("The dialog's directory must be true or false.");
    request.directory = directory->value_or(false);
    // Refused, not narrowed to one file, because an answer carries at most one path.
    if (const auto multiple = args.optional_boolean("multiple"); multiple && multiple->value_or(false)) {
        return base::error("The open dialog chooses one file.");
    }
    request.filters = OV_TRY(read_filters(args));
    request.title = OV_TRY(optional_text(args, "title"));
    return request;
}

base::Result<SaveDialogRequest> read_save_request(const base::Fields& args) {
    if (!args.is_object()) return base::error("The dialog options must be an object.");
    SaveDialogRequest request;
    request.default_path = OV_TRY(optional_text(args, "defaultPath"));
    // JSON text can hold a zero character, but GTK takes the path as a C string, which would end
    // there and name another place.
    if (request.default_path.find('\0') != std::string::npos) return base::error("That path is not valid.");
    request.filters = OV_TRY(read_filters(args));
    request.title = OV_TRY(optional_text(args, "title"));
    return request;
}

}  // namespace shell
