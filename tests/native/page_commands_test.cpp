// Every command the page calls must exist on the native side: a name the page sends that
// neither the application's table nor the shell registers fails only when the user gets
// there ("Command … not found"). The page's sources are read as text: a command name is the
// string-literal first argument of an `invoke(` or `invoke<…>(` call, or reaches one through
// a constant (`SHELL_COMMANDS.openDialog`) or a parameter typed as a union of literals
// (`command: 'render_video' | 'render_audio'`); every "plugin:…" literal is a shell command.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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

// Where each command name is first called.
using CalledNames = std::map<std::string, std::string>;

// Comments that open a line (documentation, code left out) call nothing. Comments after code
// are kept: "//" and "/*" also occur inside strings ('https://…', 'video/*').
std::string without_comment_lines(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    std::string line;
    bool in_block = false;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        const std::string_view start = first == std::string::npos ? std::string_view() : std::string_view(line).substr(first);
        if (!in_block && start.substr(0, 2) == "/*") in_block = true;
        const bool comment = in_block || start.substr(0, 2) == "//";
        if (in_block && line.find("*/") != std::string::npos) in_block = false;
        kept += comment ? "" : line;
        kept += '\n';
    }
    return kept;
}

std::vector<std::string> literals_in(const std::string& text) {
    static const std::regex literal(R"re('([^'\n]*)'|"([^"\n]*)")re");
    std::vector<std::string> found;
    for (std::sregex_iterator at(text.begin(), text.end(), literal), end; at != end; ++at) {
        found.push_back((*at)[1].matched ? (*at)[1].str() : (*at)[2].str());
    }
    return found;
}

// Names are identifiers, in which only "$" means something to a regular expression.
std::string escaped(const std::string& name) { return std::regex_replace(name, std::regex(R"re(\$)re"), R"re(\$$)re"); }

// The literals a name is declared as: `name: 'a'` or `name: 'a' | 'b'`.
std::vector<std::string> declared_literals(const std::string& text, const std::string& name) {
    const std::regex declaration("(^|[^\\w$.])" + escaped(name) + R"re(\??\s*:\s*((?:(?:'[^'\n]*'|"[^"\n]*")\s*\|?\s*)+))re");
    std::vector<std::string> found;
    for (std::sregex_iterator at(text.begin(), text.end(), declaration), end; at != end; ++at) {
        for (std::string& literal : literals_in((*at)[2].str())) found.push_back(std::move(literal));
    }
    return found;
}

int line_at(const std::string& text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

CalledNames called_names(const std::vector<SourceFile>& files) {
    // The generic's text holds no parentheses (`invoke<Record<string, unknown> | null>(`).
    static const std::regex call(
        R"re((^|[^\w$])invoke\s*(?:<[^()]*?>)?\s*\(\s*(?:'([^'\n]*)'|"([^"\n]*)"|([A-Za-z_$][\w$]*(?:\s*\.\s*[A-Za-z_$][\w$]*)*))\s*[,)])re");
    static const std::regex plugin_literal(R"re(['"](plugin:[^'"\n]*)['"])re");
    std::vector<std::string> texts;
    for (const SourceFile& file : files) texts.push_back(without_comment_lines(file.text));

    CalledNames called;
    auto note = [&](const std::string& name, const SourceFile& file, const std::string& text, std::size_t offset) {
        called.emplace(name, file.name + ":" + std::to_string(line_at(text, offset)));
    };
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& text = texts[index];
        for (std::sregex_iterator at(text.begin(), text.end(), call), end; at != end; ++at) {
            const std::size_t offset = static_cast<std::size_t>(at->position(0));
            if ((*at)[2].matched || (*at)[3].matched) {
                note((*at)[2].matched ? (*at)[2].str() : (*at)[3].str(), files[index], text, offset);
                continue;
            }
            // A constant's member is declared in the file that defines the constant; a bare
            // name (a parameter) in this one.
            const std::string reference = std::regex_replace((*at)[4].str(), std::regex(R"re(\s+)re"), "");
            const auto dot = reference.rfind('.');
            const std::string member = dot == std::string::npos ? reference : reference.substr(dot + 1);
            const std::string object = reference.substr(0, reference.find('.'));
            const std::regex defines("(^|[^\\w$])const\\s+" + escaped(object) + "\\s*=");
            for (std::size_t other = 0; other < files.size(); ++other) {
                if (dot == std::string::npos ? other != index : !std::regex_search(texts[other], defines)) continue;
                for (const std::string& name : declared_literals(texts[other], member)) {
                    note(name, files[index], text, offset);
                }
            }
        }
        for (std::sregex_iterator at(text.begin(), text.end(), plugin_literal), end; at != end; ++at) {
            note((*at)[1].str(), files[index], text, static_cast<std::size_t>(at->position(0)));
        }
    }
    return called;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page's own sources (not its tests or their support), and the bridge script, which
// sends the event commands itself.
std::vector<SourceFile> page_sources() {
    const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "ui/page/src";
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string file = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".ts" && extension != ".tsx")) continue;
        if (file.find(".test.") != std::string::npos || file.find("testSupport") != std::string::npos) continue;
        files.push_back({fs::relative(entry.path(), root).string(), read_all(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "shell/page_bridge_script.js";
    files.push_back({"shell/page_bridge_script.js", read_all(script)});
    return files;
}

TEST(PageCommands, TheScanFindsTheNamesEachFormOfCallGives) {
    struct Case {
        const char* name;
        std::vector<SourceFile> files;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"a literal, with and without a generic, across lines",
         {{"a.ts",
           "await shell.invoke('plain');\n"
           "context.shell\n  .invoke<unknown>(\"double_quoted\")\n"
           "shell.invoke<Record<string, unknown> | null>(\n  'nested_generic', { path });\n"}},
         {"plain", "double_quoted", "nested_generic"}},
        {"a constant's member, declared in another file",
         {{"commands.ts", "export const COMMANDS = {\n  openEditor: 'open_editor',\n  other: 'x',\n};\n"},
          {"options.ts", "const style = { openEditor: 'not_a_command' };\n"},
          {"real.ts", "await invoke(COMMANDS.openEditor, {});\n"}},
         {"open_editor"}},
        {"a parameter typed as a union of literals, in its own file only",
         {{"run.ts",
           "async function render(context, command: 'render_video' | 'render_audio', args) {\n"
           "  return context.shell.invoke<unknown>(command, args);\n}\n"},
          {"elsewhere.ts", "const command: 'not_this_one' = 'not_this_one';\n"}},
         {"render_video", "render_audio"}},
        {"a forwarding parameter, comment lines and look-alike names give nothing",
         {{"port.ts",
           "const invoke = <T>(command: string, args = {}) => shell.invoke(command, args);\n"
           "// shell.invoke('left_out');\n"
           "/**\n * invoke('in_documentation')\n */\n"
           "reinvoke('not_a_call');\n"
           "const url = 'https://invoke(x)';\n"}},
         {}},
        {"a shell command literal anywhere, even outside a call",
         {{"script.js", "const ready = send('plugin:event|listen', { event });\n"}},
         {"plugin:event|listen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> found;
        for (const auto& [name, where] : called_names(c.files)) found.insert(name);
        EXPECT_EQ(found, c.expected);
    }
}

TEST(PageCommands, EveryCommandThePageCallsIsRegistered) {
    const CalledNames called = called_names(page_sources());
    // A scan that reads nothing would pass whatever the table holds.
    ASSERT_TRUE(std::any_of(called.begin(), called.end(), [](const auto& entry) { return entry.first.rfind("plugin:", 0) == 0; }));
    ASSERT_TRUE(std::any_of(called.begin(), called.end(), [](const auto& entry) { return entry.first.rfind("plugin:", 0) != 0; }));

    const app::CommandTable table = app::application_commands();
    for (const auto& [name, where] : called) {
        const bool shell_command =
            std::any_of(shell::kShellCommandNames.begin(), shell::kShellCommandNames.end(),
                        [&name = name](const shell::ShellCommandName& command) { return command.name == name; });
        EXPECT_TRUE(table.find(name) != nullptr || shell_command)
            << "the page calls \"" << name << "\" (" << where
            << "), which is neither in the application's command table nor among the shell's commands";
    }
}

}  // namespace
