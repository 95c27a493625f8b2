// Every command the page calls must exist on the native side: a name the page sends that
// neither the application's table nor the shell registers fails only when the user gets
// there ("Command … not found"). Each page module that sends commands lists them in its
// commands.ts (`export const COMMAND_NAMES = [...] as const;`, the shell's own in
// `SHELL_COMMANDS`), and a page test holds every call to its module's list; this test reads
// those lists. The bridge script sends the event commands itself: its "plugin:…" literals.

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
#include "shell/shell_command_names.hpp"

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

// Comments inside a list say nothing about its names.
std::string without_comments(const std::string& text) {
    static const std::regex comment(R"re(//[^\n]*|/\*[\s\S]*?\*/)re");
    return std::regex_replace(text, comment, "");
}

ListedNames listed_names(const std::vector<SourceFile>& files) {
    static const std::regex literal(R"re('([^'\n]*)'|"([^"\n]*)")re");
    static const std::regex shell_member(R"re(SHELL_COMMANDS\.([A-Za-z_$][\w$]*))re");
    static const std::regex shell_entry(R"re(([A-Za-z_$][\w$]*)\s*:\s*(?:'([^'\n]*)'|"([^"\n]*)"))re");
    static const std::regex separator(R"re(^[\s,]*$)re");
    ListedNames listed;

    // The shell's commands by member name, for lists that name them through `SHELL_COMMANDS`.
    std::map<std::string, std::string> shell_commands;
    for (const SourceFile& file : files) {
        if (file.name != kShellCommandsFile) continue;
        const auto object = initializer_of(file.text, "SHELL_COMMANDS");
        if (!object) {
            listed.problems.push_back(file.name + " declares no SHELL_COMMANDS");
            continue;
        }
        const std::string members = without_comments(*object);
        for (std::sregex_iterator at(members.begin(), members.end(), shell_entry), end; at != end; ++at) {
            const std::string name = (*at)[2].matched ? (*at)[2].str() : (*at)[3].str();
            shell_commands.emplace((*at)[1].str(), name);
            listed.names.emplace(name, file.name);
        }
    }

    for (const SourceFile& file : files) {
        if (file.name == kShellCommandsFile) continue;
        const auto list = initializer_of(file.text, "COMMAND_NAMES");
        if (!list || list->front() != '[') {
            listed.problems.push_back(file.name + " lists no COMMAND_NAMES");
            continue;
        }
        // Each item is a literal or a shell command by its member; anything else is unreadable.
        const std::string items = without_comments(list->substr(1, list->size() - 2));
        static const std::regex item(R"re('[^'\n]*'|"[^"\n]*"|SHELL_COMMANDS\.[A-Za-z_$][\w$]*)re");
        for (std::sregex_iterator at(items.begin(), items.end(), item), end; at != end; ++at) {
            const std::string text = at->str();
            std::smatch parts;
            if (std::regex_match(text, parts, literal)) {
                listed.names.emplace(parts[1].matched ? parts[1].str() : parts[2].str(), file.name);
            } else if (std::regex_match(text, parts, shell_member)) {
                const auto known = shell_commands.find(parts[1].str());
                if (known == shell_commands.end()) {
                    listed.problems.push_back(file.name + " names " + text + ", which SHELL_COMMANDS does not hold");
                } else {
                    listed.names.emplace(known->second, file.name);
                }
            }
        }
        if (!std::regex_match(std::regex_replace(items, item, ""), separator)) {
            listed.problems.push_back(file.name + "'s COMMAND_NAMES holds an item that is neither a literal nor a shell command");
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
        {kShellCommandsFile, "export const SHELL_COMMANDS = {\n  openDialog: 'plugin:dialog|open',\n  // exit: 'left_out',\n  exit: \"plugin:process|exit\",\n} as const;\n"}};
    struct Case {
        const char* name;
        std::string module;
        std::set<std::string> expected;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"one line, either quote", "export const COMMAND_NAMES = ['a', \"b\"] as const;\n", {"a", "b"}, {}},
        {"across lines, with comments, beside other constants",
         "const OTHER = ['not_a_command'] as const;\n/** The commands. */\nexport const COMMAND_NAMES = [\n  'a',\n  // 'left_out',\n  'b', /* 'nor_this' */\n] as const;\n",
         {"a", "b"}, {}},
        {"a shell command by its member", "export const COMMAND_NAMES = [SHELL_COMMANDS.exit] as const;\n", {"plugin:process|exit"}, {}},
        {"a shell member that does not exist", "export const COMMAND_NAMES = [SHELL_COMMANDS.missing] as const;\n", {},
         {"a/commands.ts names SHELL_COMMANDS.missing, which SHELL_COMMANDS does not hold"}},
        {"an item of another form", "export const COMMAND_NAMES = ['a', name] as const;\n", {"a"},
         {"a/commands.ts's COMMAND_NAMES holds an item that is neither a literal nor a shell command"}},
        {"no list", "await shell.invoke('a');\n", {}, {"a/commands.ts lists no COMMAND_NAMES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SourceFile> files = shell;
        files.push_back({"a/commands.ts", c.module});
        const ListedNames listed = listed_names(files);
        std::set<std::string> found;
        for (const auto& [name, where] : listed.names) {
            if (where == "a/commands.ts") found.insert(name);
        }
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(listed.problems, c.problems);
        EXPECT_EQ(listed.names.count("plugin:dialog|open"), 1U);
        EXPECT_EQ(listed.names.count("left_out"), 0U);
    }
}

TEST(PageCommands, EveryCommandThePageCallsIsRegistered) {
    const ListedNames listed = listed_names(command_modules());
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

}  // namespace
