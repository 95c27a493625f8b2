#include "app/projects/project_folders.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "base/crypto/sha256.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/json.hpp"
#include "base/os_error.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::error;
using base::Result;

namespace {

constexpr mode_t kFolderMode = 0777;        // reduced by the file-creation mask
constexpr mode_t kFileMode = 0666;          // reduced by the file-creation mask
constexpr mode_t kPrivateFolderMode = 0700;  // folders of our own in the local data folder
// Far above any real document or transcript; it only bounds what one read may take.
constexpr std::size_t kMaxProjectFileBytes = 512u * 1024 * 1024;

constexpr const char* kUntitled = "Untitled interview";

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string path_text(const fs::path& path) { return base::repair_utf8(path.native()); }

bool names_regular_file(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool names_folder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates `folder` and its missing parents; an existing folder (or a link to one) is fine.
// Answers the errno of the failure, 0 on success.
int make_folders(const fs::path& folder, mode_t mode) {
    if (::mkdir(folder.c_str(), mode) == 0) return 0;
    const int failure = errno;
    if (failure == EEXIST) return names_folder(folder) ? 0 : EEXIST;
    if (failure != ENOENT) return failure;
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return failure;
    if (const int parent_failure = make_folders(parent, mode); parent_failure != 0) return parent_failure;
    if (::mkdir(folder.c_str(), mode) == 0) return 0;
    if (errno == EEXIST && names_folder(folder)) return 0;
    return errno;
}

// One code point of UTF-8 at `at`, with its length; an ill-formed byte reads as itself.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t expected = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (expected <= 1 || at + expected > text.size() || !base::is_valid_utf8(text.substr(at, expected))) {
        length = 1;
        return lead;
    }
    length = expected;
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

// Reads `name` inside the folder open at `folder_descriptor`, refusing any resolution
// that leaves the folder (a link leading out gives EXDEV).
int open_beneath(int folder_descriptor, const std::string& name) {
    struct open_how how {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long descriptor = ::syscall(SYS_openat2, folder_descriptor, name.c_str(), &how, sizeof how);
    return static_cast<int>(descriptor);
}

// Where openat2 is not available (an old kernel or a filter): resolve the whole path and
// require the result to lie inside the resolved folder.
int open_inside_by_resolving(const fs::path& folder, const std::string& name) {
    std::unique_ptr<char, decltype(&std::free)> real_folder(::realpath(folder.c_str(), nullptr), &std::free);
    if (real_folder == nullptr) return -1;
    std::unique_ptr<char, decltype(&std::free)> real_file(::realpath((folder / name).c_str(), nullptr), &std::free);
    if (real_file == nullptr) return -1;
    std::string prefix = real_folder.get();
    if (prefix != "/") prefix += "/";
    if (std::string_view(real_file.get()).substr(0, prefix.size()) != prefix) {
        errno = EXDEV;
        return -1;
    }
    return ::open(real_file.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
}

// The transcript named by the document, read from inside the project folder only. A name
// whose links lead out of the folder reads as an empty transcript.
Result<std::string> read_transcript(const fs::path& folder, const std::string& name) {
    const auto failed = [&](int error_number) {
        return error("Could not read " + base::repair_utf8(name) + ": " + base::os_error_text(error_number));
    };
    const fs::path opened_folder = folder.empty() ? fs::path(".") : folder;
    const int folder_descriptor = ::open(opened_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor < 0) return failed(errno);
    int descriptor = open_beneath(folder_descriptor, name);
    int open_failure = descriptor < 0 ? errno : 0;
    ::close(folder_descriptor);
    if (descriptor < 0 && (open_failure == ENOSYS || open_failure == EPERM)) {
        descriptor = open_inside_by_resolving(opened_folder, name);
        open_failure = descriptor < 0 ? errno : 0;
    }
    if (descriptor < 0 && open_failure == EXDEV) {
        // An absolute link can still point inside the folder; only that case is read.
        descriptor = open_inside_by_resolving(opened_folder, name);
        open_failure = descriptor < 0 ? errno : 0;
        if (descriptor < 0 && open_failure == EXDEV) return std::string();
    }
    if (descriptor < 0) return failed(open_failure);

    auto content = base::read_open_file(descriptor, kMaxProjectFileBytes);
    ::close(descriptor);
    if (!content) return error("Could not read " + base::repair_utf8(name) + ": " + content.error());
    if (!base::is_valid_utf8(*content)) {
        return error("Could not read " + base::repair_utf8(name) + ": the file is not valid UTF-8");
    }
    return content;
}

// A relative name whose steps never go up; "." steps are allowed.
bool stays_inside(const std::string& name) {
    if (name.empty()) return true;
    if (name.front() == '/' || has_nul(name)) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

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
            if (is_refused_character(point)) name += '-';
            else name.append(project_name.substr(at, length));
        }
        at += length;
    }
    return name.empty() ? std::string(kUntitled) : name;
}

bool is_project_folder(const std::string& folder) {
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

namespace {

std::optional<FolderIdentity> identity_of(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

// What a save made inside a folder it created itself, taken away again unless the save
// succeeds, so that a failed creation leaves nothing behind and trying again takes the same
// name. Folders are only removed when empty: whatever else appeared in them stays.
class NewFolderUndo {
public:
    explicit NewFolderUndo(fs::path folder) : folder_(std::move(folder)) {}
    NewFolderUndo(const NewFolderUndo&) = delete;
    NewFolderUndo& operator=(const NewFolderUndo&) = delete;
    ~NewFolderUndo() {
        if (kept_) return;
        if (transcript_placed_) ::unlink((folder_ / "transcript.srt").c_str());
        if (exports_made_) ::rmdir((folder_ / "exports").c_str());
        ::rmdir(folder_.c_str());
    }
    void exports_made() { exports_made_ = true; }
    void transcript_placed() { transcript_placed_ = true; }
    void keep() { kept_ = true; }

private:
    fs::path folder_;
    bool exports_made_ = false;
    bool transcript_placed_ = false;
    bool kept_ = false;
};

// The project.json that a save into an existing project is about to replace, refused when
// it is not the one the page's document came from.
Result<std::string> digest_to_replace(const fs::path& folder, const SaveProjectRequest& request,
                                      const std::optional<FolderIdentity>& identity) {
    auto current = base::read_regular_file(folder / "project.json", kMaxProjectFileBytes, base::Links::Follow);
    if (!current) return error("Could not read project.json: " + current.error());
    std::string digest = base::sha256_hex(*current);
    if (request.stored_digest && *request.stored_digest != digest) {
        const bool own_saves_since = request.history != nullptr && identity &&
                                     request.history->leads_to(*identity, *request.stored_digest, digest);
        if (!own_saves_since) return error(changed_outside_text(*request.existing_folder));
    }
    return digest;
}

}  // namespace

Result<std::string> save_project(const base::AppHandle& app, const SaveProjectRequest& request) {
    if ((request.parent_folder && has_nul(*request.parent_folder)) ||
        (request.existing_folder && has_nul(*request.existing_folder))) {
        return error(kInvalidPathText);
    }

    std::optional<fs::path> base_folder;
    mode_t base_mode = kFolderMode;
    if (request.parent_folder) {
        base_folder = fs::path(*request.parent_folder);
    } else if (!request.existing_folder) {
        const fs::path local_data = OV_TRY(app.local_data_folder());
        base_folder = local_data / "Projects";
        base_mode = kPrivateFolderMode;
    }

    if (base_folder) {
        if (const int failure = make_folders(*base_folder, base_mode); failure != 0) {
            return error(base::os_error_with("Could not create the Projects folder: ", failure));
        }
    }

    fs::path project_folder;
    std::string answer;
    std::optional<NewFolderUndo> undo;
    std::optional<FolderIdentity> identity;
    if (request.existing_folder) {
        identity = identity_of(*request.existing_folder);
        if (!identity) return error(moved_folder_text(*request.existing_folder));
        if (!is_project_folder(*request.existing_folder)) {
            return error("The selected save folder is not an Orvane project.");
        }
        project_folder = *request.existing_folder;
        answer = base::repair_utf8(*request.existing_folder);
    } else {
        if (!names_folder(*base_folder)) return error("The folder you chose is no longer available.");
        const std::string name = safe_project_folder_name(request.project_name);
        if (has_nul(name)) return error("Could not create the project folder: " + std::string(kInvalidPathText));
        // The folder is claimed by creating it: a name that exists, or appears meanwhile,
        // is never adopted; counting goes on past it.
        fs::path candidate = *base_folder / name;
        for (unsigned long long counter = 2;; ++counter) {
            if (::mkdir(candidate.c_str(), kFolderMode) == 0) break;
            if (errno != EEXIST) return error(base::os_error_with("Could not create the project folder: ", errno));
            candidate = *base_folder / (name + "-" + std::to_string(counter));
        }
        project_folder = candidate;
        answer = path_text(candidate);
        undo.emplace(candidate);
    }

    if (const int failure = make_folders(project_folder / "exports", kFolderMode); failure != 0) {
        return error(base::os_error_with("Could not create the exports folder: ", failure));
    }
    if (undo) undo->exports_made();
    // A save that a crash or a kill interrupted left its hidden temporary files behind.
    if (request.existing_folder) {
        for (const char* name : {"project.json", "transcript.srt"}) base::remove_stale_temporaries(project_folder, name);
    }

    // Both files are ready on disk before either is replaced; the transcript goes first, so
    // that no document ever names a transcription whose transcript is not there.
    auto transcript = base::StagedFile::stage(project_folder / "transcript.srt", request.srt_text, kFileMode);
    if (!transcript) return error("Could not save transcript: " + transcript.error());
    auto document = base::StagedFile::stage(project_folder / "project.json", request.manifest_json, kFileMode);
    if (!document) return error("Could not save project details: " + document.error());
    std::optional<std::string> replaced;
    if (request.existing_folder) replaced = OV_TRY(digest_to_replace(project_folder, request, identity));
    if (auto placed = transcript->replace(); !placed) return error("Could not save transcript: " + placed.error());
    if (undo) undo->transcript_placed();
    if (auto placed = document->replace(); !placed) return error("Could not save project details: " + placed.error());
    if (undo) undo->keep();
    if (replaced && identity && request.history != nullptr) {
        request.history->record(*identity, std::move(*replaced), base::sha256_hex(request.manifest_json));
    }
    return answer;
}

Result<LoadedProject> load_project(const std::string& path) {
    if (has_nul(path)) return error(kInvalidPathText);
    const fs::path given(path);
    fs::path folder = given;
    if (names_regular_file(given)) {
        if (given.filename() != "project.json") return error("Choose the project.json file inside an Orvane project.");
        folder = given.parent_path();
    }

    auto manifest = base::read_regular_file(folder / "project.json", kMaxProjectFileBytes, base::Links::Follow);
    if (!manifest) return error("Could not read project.json: " + manifest.error());
    if (!base::is_valid_utf8(*manifest)) return error("Could not read project.json: the file is not valid UTF-8");

    auto document = base::parse_json(*manifest);
    if (!document) return error("project.json is not valid JSON: " + document.error());

    std::string transcript_name = "transcript.srt";
    if (document->is_object()) {
        if (auto found = document->find("transcriptFile"); found != document->end() && found->is_string()) {
            transcript_name = found->get<std::string>();
        }
    }
    if (!stays_inside(transcript_name)) return error("The project transcript must be inside its project folder.");

    std::string transcript = OV_TRY(read_transcript(folder, transcript_name));
    return LoadedProject{path_text(folder), std::move(*manifest), std::move(transcript)};
}

Result<std::string> save_project_export(const std::string& folder, const std::string& filename,
                                        const std::string& content) {
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return error("Invalid export filename.");
    }
    if (has_nul(folder)) return error(kInvalidPathText);
    if (!is_project_folder(folder)) return error("The selected export folder is not an Orvane project.");
    // Opened without following a link: an `exports` that leads elsewhere is refused.
    auto exports = base::open_folder_in(folder, "exports", kFolderMode);
    if (!exports) return error("Could not create the exports folder: " + exports.error());
    if (auto written = base::write_file_atomically_in(exports->get(), filename, content, kFileMode); !written) {
        return error("Could not save export: " + written.error());
    }
    return path_text(fs::path(folder) / "exports" / filename);
}

}  // namespace app::projects
