/*
 * Loads a saved project from disk, writes exports into it, and turns a project's title into a
 * folder name. Loading accepts a project folder or its project.json, reads the manifest first,
 * takes the transcript's name from it and then reads that transcript from the same folder.
 * Exporting demands an existing project.json before it touches the exports folder. Failures come
 * back as error text, and paths or names put into messages and answers go through UTF-8 repair.
 * Nothing is cached between calls, so each one sees the disk as it is then.
 */
#include "app/projects/project_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "app/projects/project_files.hpp"
#include "app/projects/transcript_name.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/open_inside.hpp"
#include "base/files/utf8.hpp"
#include "base/json.hpp"
#include "base/os_error.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::error;
using base::Result;

namespace {

constexpr const char* kUntitled = "Untitled interview";

// Links are followed, so a link to a regular file counts. Any stat failure, including missing
// permission, reads as false.
bool names_regular_file(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// One code point of UTF-8 at `at`, with its length; an ill-formed byte reads as itself.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Zero marks a continuation byte (0x80 to 0xBF), which cannot start a character.
    std::size_t expected = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The length test comes first, so a sequence cut off by the end of the text counts as
    // ill-formed. Length is at least 1 on every path, which keeps the caller's loop moving.
    if (expected <= 1 || at + expected > text.size() || !base::is_valid_utf8(text.substr(at, expected))) {
        length = 1;
        return lead;
    }
    length = expected;
    // The mask keeps the lead byte's payload bits. For C3 A9, expected is 2, the mask is 0x1F and
    // the lead gives 3; then (3 << 6) | 0x29 is 0xE9.
    char32_t point = lead & (0xFF >> (expected + 1));
    for (std::size_t i = 1; i < expected; ++i) point = (point << 6) | (byte(at + i) & 0x3F);
    return point;
}

// The Unicode White_Space property.
bool is_white_space(char32_t point) {
    return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 ||
           point == 0x1680 || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 ||
           point == 0x202F || point == 0x205F || point == 0x3000;
}

bool is_refused_character(char32_t point) {
    switch (point) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
        default: return false;
    }
}

// The transcript named by the document, read from inside the project folder only. A name
// whose links lead out of the folder reads as an empty transcript.
Result<std::string> read_transcript(const fs::path& folder, const std::string& name, std::size_t max_bytes) {
    const std::string lead_in = "Could not read " + base::repair_utf8(name) + ": ";
    // O_NONBLOCK keeps the open from waiting if the name turns out to be a pipe.
    auto opened = base::open_inside(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Must precede the general error check, or a link leading out would stop the whole project
    // from loading.
    if (!opened && opened.error_kind() == base::ErrorKind::Outside) return std::string();
    if (!opened) return error(lead_in + opened.error());
    auto content = base::read_open_file(opened->get(), max_bytes);
    if (!content) return error(lead_in + content.error());
    if (!base::is_valid_utf8(*content)) return error(lead_in + "the file is not valid UTF-8");
    return content;
}

}  // namespace

// Spaces are written only when a later character needs them, so trailing white space never reaches
// the name: "  A /  B " becomes "A - B". Empty or all-white input gives the untitled name.
std::string safe_project_folder_name(std::string_view project_name) {
    std::string name;
    bool pending_space = false;
    for (std::size_t at = 0; at < project_name.size();) {
        std::size_t length = 1;
        const char32_t point = decode_at(project_name, at, length);
        if (is_white_space(point)) {
            pending_space = !name.empty();  // leading white space is dropped, runs become one space
        } else {
            if (pending_space) name += ' ';
            pending_space = false;
            // Other characters are copied as their original bytes, ill-formed ones included.
            if (is_refused_character(point)) name += '-';
            else name.append(project_name.substr(at, length));
        }
        at += length;
    }
    return name.empty() ? std::string(kUntitled) : name;
}

bool is_project_folder(const std::string& folder) {
    // The NUL test goes first because stat takes a C string and would check only the part before
    // the NUL.
    return !has_nul(folder) && names_regular_file(fs::path(folder) / "project.json");
}

std::string changed_outside_text(std::string_view folder) {
    return "The project in “" + base::repair_utf8(folder) +
           "” was changed outside Orvane after Orvane opened it, so it was not saved over. Open the project "
           "again to load that version; your latest changes here are not saved.";
}

std::string moved_folder_text(std::string_view folder) {
    return "The project folder “" + base::repair_utf8(folder) +
           "” has been moved or deleted, so your latest changes are not saved. If it was moved, open the project "
           "from its new place with “Open saved project”.";
}

Result<LoadedProject> load_project(const std::string& path, std::size_t max_file_bytes) {
    if (has_nul(path)) return error(kInvalidPathText);
    const fs::path given(path);
    fs::path folder = given;
    // Anything that is not a regular file is treated as the folder, so a missing path fails below,
    // when project.json is read.
    if (names_regular_file(given)) {
        if (given.filename() != "project.json") return error("Choose the project.json file inside an Orvane project.");
        folder = given.parent_path();
    }

    auto manifest = base::read_regular_file(folder / "project.json", max_file_bytes, base::Links::Follow);
    if (!manifest) return error("Could not read project.json: " + manifest.error());
    if (!base::is_valid_utf8(*manifest)) return error("Could not read project.json: the file is not valid UTF-8");

    auto document = base::parse_json(*manifest);
    if (!document) return error("project.json is not valid JSON: " + document.error());

    const std::string transcript_name = transcript_name_of(*document);
    // Checks the name alone, before any open; links are dealt with in read_transcript.
    if (!stays_inside(transcript_name)) return error(kTranscriptOutsideText);

    std::string transcript = OV_TRY(read_transcript(folder, transcript_name, max_file_bytes));
    // The manifest is returned as the text that was read, not written out again from the parsed
    // document.
    return LoadedProject{path_text(folder), std::move(*manifest), std::move(transcript)};
}

Result<std::string> save_project_export(const std::string& folder, const std::string& filename,
                                        const std::string& content) {
    // The name must be a single path component. The explicit length 3 puts the NUL into the
    // searched set; a plain literal would end before it.
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return error("Invalid export filename.");
    }
    if (has_nul(folder)) return error(kInvalidPathText);
    if (!is_project_folder(folder)) return error("The selected export folder is not an Orvane project.");
    // Opened without following a link: an `exports` that leads elsewhere is refused.
    auto exports = base::open_folder_in(folder, "exports", kFolderMode);
    if (!exports) return error("Could not create the exports folder: " + exports.error());
    // An export that a crash or a kill interrupted left its hidden temporary file behind.
    base::remove_stale_temporaries_in(exports->get(), filename);
    // Written relative to the folder opened above, not through its path again, so the link check
    // made there still holds.
    if (auto written = base::write_file_atomically_in(exports->get(), filename, content, kFileMode); !written) {
        return error("Could not save export: " + written.error());
    }
    return path_text(fs::path(folder) / "exports" / filename);
}

}  // namespace app::projects
