// Every command the page calls must exist on the native side: a name the page sends that
// neither the application's table nor the shell registers fails only when the user gets
// there ("Command … not found"). Each page module that sends commands lists them in its
// commands.ts (`export const COMMAND_NAMES = [...] as const;`, the shell's own in
// `SHELL_COMMANDS`), and a page test holds every call to its module's list; this test reads
// those lists. The bridge script sends the event commands itself: its "plugin:…" literals.
// Likewise every event the page listens to must be one the native side sends, or the page
// waits for it in vain: each module lists them in `EVENT_NAMES` (the shell's own are the
// `…_EVENT` constants of shell/commands.ts), checked here against the native event names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/dispatch/command_table.hpp"
#include "bridges/final_cut/page_events.hpp"
#include "media/alignment/alignment_job.hpp"
#include "media/models/speech_models.hpp"
#include "media/progress/render_progress.hpp"
#include "media/transcription/local_transcription.hpp"
#include "shell/close_request.hpp"
#include "shell/shell.hpp"
#include "shell/shell_command_names.hpp"
#include "updater/service.hpp"

namespace {

namespace fs = std::filesystem;

struct SourceFile {
    std::string name;  // as the failure names it
    std::string text;
};

// Each listed command name with the file that lists it; the problems met while reading.
struct ListedNames {
    std::multimap<std::string, std::string> names;
    std::vector<std::string> problems;
};

constexpr const char* kShellCommandsFile = "shell/commands.ts";

// The text between `export const <constant> = ` and the `as const;` that closes it.
std::optional<std::string> initializer_of(const std::string& text, const std::string& constant) {
    const std::regex declaration("export const " + constant + R"re(\s*=\s*([\[{][\s\S]*?[\]}])\s*as const;)re");
    std::smatch found;
    if (!std::regex_search(text, found, declaration)) return std::nullopt;
    return found[1].str();
}

// Comments say nothing about the names. A quoted text is passed over whole, so that the
// "//" of a name such as 'shell://drop' starts no comment.
std::string without_comments(const std::string& text) {
    static const std::regex piece(R"re('[^'\n]*'|"[^"\n]*"|//[^\n]*|/\*[\s\S]*?\*/)re");
    std::string kept;
    auto from = text.begin();
    for (std::sregex_iterator at(text.begin(), text.end(), piece), end; at != end; ++at) {
        const std::string found = at->str();
        kept.append(from, (*at)[0].first);
        if (found.front() == '\'' || found.front() == '"') kept += found;
        from = (*at)[0].second;
    }
    kept.append(from, text.end());
    return kept;
}

// What a list names: the commands the page sends, or the events it listens to.
enum class NameKind { command, event };

// How the lists of one kind are written: the constant that holds them in each module, how an
// item names one of the shell's own, and whether a module may leave its list out.
struct ListForm {
    std::string constant;
    // An item naming one of the shell's own; its group is the key.
    std::string shell_reference;
    const char* reference_form;
    bool required;
};

const ListForm& form_of(NameKind kind) {
    static const ListForm commands{"COMMAND_NAMES", R"re(SHELL_COMMANDS\.([A-Za-z_$][\w$]*))re", "a shell command", true};
    // A module that listens to nothing need not say so.
    static const ListForm events{"EVENT_NAMES", R"re(([A-Z][A-Z0-9_]*_EVENT))re", "a shell event", false};
    return kind == NameKind::command ? commands : events;
}

// The shell's own names of `kind` in shell/commands.ts, by the key a list names them with.
std::map<std::string, std::string> shell_names(const SourceFile& file, NameKind kind, std::vector<std::string>& problems) {
    std::map<std::string, std::string> names;
    if (kind == NameKind::command) {
        static const std::regex entry(R"re(([A-Za-z_$][\w$]*)\s*:\s*(?:'([^'\n]*)'|"([^"\n]*)"))re");
        const auto object = initializer_of(file.text, "SHELL_COMMANDS");
        if (!object) {
            problems.push_back(file.name + " declares no SHELL_COMMANDS");
            return names;
        }
        const std::string members = without_comments(*object);
        for (std::sregex_iterator at(members.begin(), members.end(), entry), end; at != end; ++at) {
            names.emplace((*at)[1].str(), (*at)[2].matched ? (*at)[2].str() : (*at)[3].str());
        }
    } else {
        static const std::regex constant(R"re(export const ([A-Z][A-Z0-9_]*_EVENT)\s*=\s*(?:'([^'\n]*)'|"([^"\n]*)")\s*;)re");
        const std::string text = without_comments(file.text);
        for (std::sregex_iterator at(text.begin(), text.end(), constant), end; at != end; ++at) {
            names.emplace((*at)[1].str(), (*at)[2].matched ? (*at)[2].str() : (*at)[3].str());
        }
        if (names.empty()) problems.push_back(file.name + " declares no shell events");
    }
    return names;
}

ListedNames listed_names(const std::vector<SourceFile>& files, NameKind kind) {
    static const std::regex literal(R"re('([^'\n]*)'|"([^"\n]*)")re");
    static const std::regex separator(R"re(^[\s,]*$)re");
    const ListForm& form = form_of(kind);
    ListedNames listed;

    // The shell's names by their key, for lists that name them through it.
    std::map<std::string, std::string> shell;
    for (const SourceFile& file : files) {
        if (file.name != kShellCommandsFile) continue;
        shell = shell_names(file, kind, listed.problems);
        for (const auto& [key, name] : shell) listed.names.emplace(name, file.name);
    }

    const std::regex shell_reference(form.shell_reference);
    const std::regex item(R"re('[^'\n]*'|"[^"\n]*"|)re" + form.shell_reference);
    for (const SourceFile& file : files) {
        if (file.name == kShellCommandsFile) continue;
        const auto list = initializer_of(file.text, form.constant);
        if (!list || list->front() != '[') {
            if (form.required || file.text.find(form.constant) != std::string::npos) {
                listed.problems.push_back(file.name + " lists no " + form.constant);
            }
            continue;
        }
        // Each item is a literal or one of the shell's names by its key; anything else is unreadable.
        const std::string items = without_comments(list->substr(1, list->size() - 2));
        for (std::sregex_iterator at(items.begin(), items.end(), item), end; at != end; ++at) {
            const std::string text = at->str();
            std::smatch parts;
            if (std::regex_match(text, parts, literal)) {
                listed.names.emplace(parts[1].matched ? parts[1].str() : parts[2].str(), file.name);
            } else if (std::regex_match(text, parts, shell_reference)) {
                const auto known = shell.find(parts[1].str());
                if (known == shell.end()) {
                    listed.problems.push_back(file.name + " names " + text + ", which shell/commands.ts does not hold");
                } else {
                    listed.names.emplace(known->second, file.name);
                }
            }
        }
        if (!std::regex_match(std::regex_replace(items, item, ""), separator)) {
            listed.problems.push_back(file.name + "'s " + form.constant + " holds an item that is neither a literal nor " +
                                      form.reference_form);
        }
    }
    return listed;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page's commands.ts files, by their path under ui/page/src.
std::vector<SourceFile> command_modules() {
    const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "ui/page/src";
    std::vector<SourceFile> files;
    for (const auto& folder : fs::directory_iterator(root)) {
        const fs::path module = folder.path() / "commands.ts";
        if (!folder.is_directory() || !fs::is_regular_file(module)) continue;
        files.push_back({fs::relative(module, root).generic_string(), read_all(module)});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}

std::set<std::string> bridge_script_commands() {
    static const std::regex plugin_literal(R"re(['"](plugin:[^'"\n]*)['"])re");
    const std::string text = read_all(fs::path(ORVANE_SOURCE_DIR) / "shell/page_bridge_script.js");
    std::set<std::string> names;
    for (std::sregex_iterator at(text.begin(), text.end(), plugin_literal), end; at != end; ++at) names.insert((*at)[1].str());
    return names;
}

TEST(PageCommands, TheListsAreReadInEachFormTheyTake) {
    const std::vector<SourceFile> shell = {
        {kShellCommandsFile,
         "export const SHELL_COMMANDS = {\n  openDialog: 'plugin:dialog|open',\n  // exit: 'left_out',\n  exit: \"plugin:process|exit\",\n} as const;\n"
         "/** Files dropped. */\nexport const DROP_EVENT = 'shell://drop';\n// export const OLD_EVENT = 'left_out';\n"
         "export const CLOSE_REQUEST_EVENT = \"shell://close-requested\";\n"}};
    struct Case {
        const char* name;
        NameKind kind;
        std::string module;
        std::set<std::string> expected;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"one line, either quote", NameKind::command, "export const COMMAND_NAMES = ['a', \"b\"] as const;\n", {"a", "b"}, {}},
        {"across lines, with comments, beside other constants", NameKind::command,
         "const OTHER = ['not_a_command'] as const;\n/** The commands. */\nexport const COMMAND_NAMES = [\n  'a',\n  // 'left_out',\n  'b', /* 'nor_this' */\n] as const;\n",
         {"a", "b"}, {}},
        {"a shell command by its member", NameKind::command, "export const COMMAND_NAMES = [SHELL_COMMANDS.exit] as const;\n",
         {"plugin:process|exit"}, {}},
        {"a shell member that does not exist", NameKind::command, "export const COMMAND_NAMES = [SHELL_COMMANDS.missing] as const;\n", {},
         {"a/commands.ts names SHELL_COMMANDS.missing, which shell/commands.ts does not hold"}},
        {"an item of another form", NameKind::command, "export const COMMAND_NAMES = ['a', name] as const;\n", {"a"},
         {"a/commands.ts's COMMAND_NAMES holds an item that is neither a literal nor a shell command"}},
        {"no list", NameKind::command, "await shell.invoke('a');\n", {}, {"a/commands.ts lists no COMMAND_NAMES"}},
        {"events as literals and as the shell's constants, beside the commands", NameKind::event,
         "export const COMMAND_NAMES = ['a'] as const;\nexport const EVENT_NAMES = [\n  'render-progress',\n  CLOSE_REQUEST_EVENT, // the shell's\n] as const;\n",
         {"render-progress", "shell://close-requested"}, {}},
        {"a shell event that does not exist", NameKind::event, "export const EVENT_NAMES = [OLD_EVENT] as const;\n", {},
         {"a/commands.ts names OLD_EVENT, which shell/commands.ts does not hold"}},
        {"an event item of another form", NameKind::event, "export const EVENT_NAMES = [names.progress] as const;\n", {},
         {"a/commands.ts's EVENT_NAMES holds an item that is neither a literal nor a shell event"}},
        {"a module that listens to nothing", NameKind::event, "export const COMMAND_NAMES = ['a'] as const;\n", {}, {}},
        {"an event list of another form", NameKind::event, "export const EVENT_NAMES = names;\n", {},
         {"a/commands.ts lists no EVENT_NAMES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SourceFile> files = shell;
        files.push_back({"a/commands.ts", c.module});
        const ListedNames listed = listed_names(files, c.kind);
        std::set<std::string> found;
        for (const auto& [name, where] : listed.names) {
            if (where == "a/commands.ts") found.insert(name);
        }
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(listed.problems, c.problems);
        // The shell's own names are listed once, by shell/commands.ts, and never those commented out.
        EXPECT_EQ(listed.names.count(c.kind == NameKind::command ? "plugin:dialog|open" : "shell://drop"), 1U);
        EXPECT_EQ(listed.names.count("left_out"), 0U);
    }
}

TEST(PageCommands, EveryCommandThePageCallsIsRegistered) {
    const ListedNames listed = listed_names(command_modules(), NameKind::command);
    EXPECT_EQ(listed.problems, std::vector<std::string>{});
    std::map<std::string, std::string> called(listed.names.begin(), listed.names.end());
    for (const std::string& name : bridge_script_commands()) called.emplace(name, "shell/page_bridge_script.js");
    // A reading that finds nothing would pass whatever the table holds.
    ASSERT_TRUE(std::any_of(called.begin(), called.end(), [](const auto& entry) { return entry.first.rfind("plugin:", 0) == 0; }));
    ASSERT_TRUE(std::any_of(called.begin(), called.end(), [](const auto& entry) { return entry.first.rfind("plugin:", 0) != 0; }));
    ASSERT_TRUE(called.count("plugin:event|listen") == 1);

    const app::CommandTable table = app::application_commands();
    for (const auto& [name, where] : called) {
        const bool shell_command =
            std::any_of(shell::kShellCommandNames.begin(), shell::kShellCommandNames.end(),
                        [&name = name](const shell::ShellCommandName& command) { return command.name == name; });
        EXPECT_TRUE(table.find(name) != nullptr || shell_command)
            << "the page calls \"" << name << "\" (listed in " << where
            << "), which is neither in the application's command table nor among the shell's commands";
    }
}

// The events the native side sends to the page, each by the constant it is sent with.
struct NativeEvent {
    std::string_view name;
    const char* constant;
};

const NativeEvent kNativeEvents[] = {
    {media::kTranscriptionProgressEvent, "media::kTranscriptionProgressEvent"},
    {media::kModelProgressEvent, "media::kModelProgressEvent"},
    {media::kRenderProgressEvent, "media::kRenderProgressEvent"},
    {media::kAlignmentProgressEvent, "media::kAlignmentProgressEvent"},
    {shell::kCloseRequestEvent, "shell::kCloseRequestEvent"},
    {shell::kDropEvent, "shell::kDropEvent"},
    {updater::kProgressEvent, "updater::kProgressEvent"},
    {final_cut::kImportEvent, "final_cut::kImportEvent"},
    {final_cut::kHoverEvent, "final_cut::kHoverEvent"},
    {final_cut::kErrorEvent, "final_cut::kErrorEvent"},
    {final_cut::kDragEndedEvent, "final_cut::kDragEndedEvent"},
    {final_cut::kFolderPairingEvent, "final_cut::kFolderPairingEvent"},
};

TEST(PageCommands, EveryEventThePageListensToIsSent) {
    const ListedNames listed = listed_names(command_modules(), NameKind::event);
    EXPECT_EQ(listed.problems, std::vector<std::string>{});
    // A reading that finds nothing would pass whatever the native side sends; the shell's own
    // events come from shell/commands.ts, the others from the modules that listen.
    ASSERT_TRUE(std::any_of(listed.names.begin(), listed.names.end(), [](const auto& entry) { return entry.second == kShellCommandsFile; }));
    ASSERT_TRUE(std::any_of(listed.names.begin(), listed.names.end(), [](const auto& entry) { return entry.second != kShellCommandsFile; }));

    for (const auto& [name, where] : listed.names) {
        const bool sent = std::any_of(std::begin(kNativeEvents), std::end(kNativeEvents),
                                      [&name = name](const NativeEvent& event) { return event.name == name; });
        EXPECT_TRUE(sent) << "the page listens to \"" << name << "\" (listed in " << where << "), which the native side never sends";
    }
    // A native event no page module lists is one whose name the two sides no longer share.
    for (const NativeEvent& event : kNativeEvents) {
        EXPECT_GE(listed.names.count(std::string(event.name)), 1U) << event.constant << " (\"" << event.name << "\") is listed by no page module";
    }
}

}  // namespace
