// `save_project` in the stages it goes through: what a load would refuse is refused first;
// then the folder is found (the open project, or a new one claimed under a parent or under
// Projects), both files are made ready, the digest is checked, and the transcript and then
// the document replace the old ones. A new folder is taken away again unless the last stage
// is reached.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/projects/project_files.hpp"
#include "app/projects/project_folders.hpp"
#include "app/projects/transcript_name.hpp"
#include "base/crypto/sha256.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/folders.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/open_inside.hpp"
#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"

namespace app::projects {

namespace fs = std::filesystem;
using base::error;
using base::Result;

namespace {

constexpr const char* kDocumentLeadIn = "Could not save project details: ";
constexpr const char* kTranscriptLeadIn = "Could not save transcript: ";

// Where the save puts the project.
enum class FolderMode {
    Existing,          // the folder the page has open
    NewUnderParent,    // a new folder in one the caller names
    NewUnderProjects,  // a new folder in Projects of the local data folder
};

FolderMode folder_mode_of(const SaveProjectRequest& request) {
    if (request.existing_folder) return FolderMode::Existing;
    return request.parent_folder ? FolderMode::NewUnderParent : FolderMode::NewUnderProjects;
}

bool names_folder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the one folder `folder` and flushes it into its parent, so that a crash right after
// does not take it away again while what is written into it stays. Answers mkdir's errno,
// 0 on success.
int make_folder(const fs::path& folder, mode_t mode) {
    if (::mkdir(folder.c_str(), mode) != 0) return errno;
    base::flush_folder_entries(folder.has_parent_path() ? folder.parent_path() : fs::path("."));
    return 0;
}

// Creates `folder` and its missing parents; an existing folder (or a link to one) is fine.
// Answers the errno of the failure, 0 on success.
int make_folders(const fs::path& folder, mode_t mode) {
    const int failure = make_folder(folder, mode);
    if (failure == 0) return 0;
    if (failure == EEXIST) return names_folder(folder) ? 0 : EEXIST;
    if (failure != ENOENT) return failure;
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return failure;
    if (const int parent_failure = make_folders(parent, mode); parent_failure != 0) return parent_failure;
    const int again = make_folder(folder, mode);
    if (again == EEXIST && names_folder(folder)) return 0;
    return again;
}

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
    NewFolderUndo(NewFolderUndo&& other) noexcept
        : folder_(std::move(other.folder_)),
          transcript_(std::move(other.transcript_)),
          exports_made_(other.exports_made_),
          kept_(std::exchange(other.kept_, true)) {}
    NewFolderUndo& operator=(NewFolderUndo&&) = delete;
    NewFolderUndo(const NewFolderUndo&) = delete;
    NewFolderUndo& operator=(const NewFolderUndo&) = delete;
    ~NewFolderUndo() {
        if (kept_) return;
        if (!transcript_.empty()) ::unlink((folder_ / transcript_).c_str());
        if (exports_made_) ::rmdir((folder_ / "exports").c_str());
        ::rmdir(folder_.c_str());
    }
    void exports_made() { exports_made_ = true; }
    void transcript_placed(std::string name) { transcript_ = std::move(name); }
    void keep() { kept_ = true; }

private:
    fs::path folder_;
    std::string transcript_;  // relative to the folder; empty until it is in place
    bool exports_made_ = false;
    bool kept_ = false;
};

// The project folder a save writes into, as the stages below find it.
struct ProjectFolder {
    fs::path path;
    /** The path as the page is answered. */
    std::string answer;
    /** Of an existing project: the folder itself, whatever path names it. */
    std::optional<FolderIdentity> identity;
    /** Of a new folder: what to take away when a later stage fails. */
    std::optional<NewFolderUndo> undo;
};

Result<void> refuse_invalid_paths(const SaveProjectRequest& request) {
    if ((request.parent_folder && has_nul(*request.parent_folder)) ||
        (request.existing_folder && has_nul(*request.existing_folder))) {
        return error(kInvalidPathText);
    }
    return {};
}

// The transcript's name inside the folder, as a load of the saved document will look for it.
Result<std::string> transcript_name_for(const std::string& manifest_json) {
    std::string name = transcript_name_in(manifest_json);
    if (!stays_inside(name)) return error(kTranscriptOutsideText);
    return name;
}

// The folder new projects go into (made with its parents), or none for an existing project.
// A parent named beside an existing project is made all the same, and otherwise not used.
Result<std::optional<fs::path>> make_base_folder(const base::AppHandle& app, const SaveProjectRequest& request) {
    std::optional<fs::path> base_folder;
    mode_t mode = kFolderMode;
    if (request.parent_folder) {
        base_folder = fs::path(*request.parent_folder);
    } else if (folder_mode_of(request) == FolderMode::NewUnderProjects) {
        const fs::path local_data = OV_TRY(app.local_data_folder());
        base_folder = local_data / "Projects";
        mode = kPrivateFolderMode;
    }
    if (base_folder) {
        if (const int failure = make_folders(*base_folder, mode); failure != 0) {
            return error(base::os_error_with("Could not create the Projects folder: ", failure));
        }
    }
    return base_folder;
}

Result<ProjectFolder> existing_project_folder(const std::string& folder) {
    std::optional<FolderIdentity> identity = identity_of(folder);
    if (!identity) return error(moved_folder_text(folder));
    if (!is_project_folder(folder)) return error("The selected save folder is not an Orvane project.");
    return ProjectFolder{folder, base::repair_utf8(folder), identity, std::nullopt};
}

// The folder is claimed by creating it: a name that exists, or appears meanwhile, is never
// adopted; counting goes on past it.
Result<ProjectFolder> claim_new_project_folder(const fs::path& base_folder, const std::string& project_name) {
    if (!names_folder(base_folder)) return error("The folder you chose is no longer available.");
    const std::string name = safe_project_folder_name(project_name);
    if (has_nul(name)) return error("Could not create the project folder: " + std::string(kInvalidPathText));
    fs::path candidate = base_folder / name;
    for (unsigned long long counter = 2;; ++counter) {
        const int failure = make_folder(candidate, kFolderMode);
        if (failure == 0) break;
        if (failure != EEXIST) return error(base::os_error_with("Could not create the project folder: ", failure));
        candidate = base_folder / (name + "-" + std::to_string(counter));
    }
    return ProjectFolder{candidate, path_text(candidate), std::nullopt, NewFolderUndo(candidate)};
}

Result<void> make_exports_folder(ProjectFolder& project) {
    if (const int failure = make_folders(project.path / "exports", kFolderMode); failure != 0) {
        return error(base::os_error_with("Could not create the exports folder: ", failure));
    }
    if (project.undo) project.undo->exports_made();
    return {};
}

// The folder that holds the transcript (the project folder or one inside it), and the
// transcript's own name there.
struct TranscriptPlace {
    base::UniqueFd folder;
    std::string file_name;
};

Result<TranscriptPlace> transcript_place(const fs::path& project_folder, const std::string& transcript_name) {
    const fs::path name(transcript_name);
    const fs::path parent = name.parent_path();
    auto folder = base::open_inside(project_folder, parent.empty() ? "." : parent.native(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!folder && folder.error_kind() == base::ErrorKind::Outside) return error(kTranscriptOutsideText);
    if (!folder) return error(kTranscriptLeadIn + folder.error());
    return TranscriptPlace{std::move(*folder), name.filename().native()};
}

// A save that a crash or a kill interrupted left its hidden temporary files behind, beside
// each file it was replacing.
void remove_stale_temporaries(const fs::path& project_folder, const std::optional<TranscriptPlace>& transcript) {
    base::remove_stale_temporaries(project_folder, "project.json");
    if (transcript) base::remove_stale_temporaries_in(transcript->folder.get(), transcript->file_name);
}

// The files of the save, ready on disk before any is replaced: the document, and the
// transcript unless the save leaves the one on disk as it is.
struct StagedProject {
    std::optional<base::StagedFile> transcript;
    base::StagedFile document;
};

Result<StagedProject> stage_files(const fs::path& project_folder, const std::optional<TranscriptPlace>& transcript,
                                  const SaveProjectRequest& request) {
    std::optional<base::StagedFile> staged_transcript;
    if (transcript) {
        auto staged = base::StagedFile::stage_in(transcript->folder.get(), transcript->file_name, *request.srt_text,
                                                 kFileMode);
        if (!staged) return error(kTranscriptLeadIn + staged.error());
        staged_transcript = std::move(*staged);
    }
    auto staged_document = base::StagedFile::stage(project_folder / "project.json", request.manifest_json, kFileMode);
    if (!staged_document) return error(kDocumentLeadIn + staged_document.error());
    return StagedProject{std::move(staged_transcript), std::move(*staged_document)};
}

// The digest of the project.json that a save into an existing project is about to replace,
// refused when it is not the one the page's document came from.
Result<std::string> digest_to_replace(const ProjectFolder& project, const SaveProjectRequest& request) {
    auto current =
        base::read_regular_file(project.path / "project.json", request.max_file_bytes, base::Links::Follow);
    if (!current) return error("Could not read project.json: " + current.error());
    std::string digest = base::sha256_hex(*current);
    if (request.stored_digest && *request.stored_digest != digest) {
        const bool own_saves_since = request.history != nullptr && project.identity &&
                                     request.history->leads_to(*project.identity, *request.stored_digest, digest);
        if (!own_saves_since) return error(changed_outside_text(*request.existing_folder));
    }
    return digest;
}

// The transcript goes first, so that no document ever names a transcription whose
// transcript is not there.
Result<void> replace_files(StagedProject& staged, ProjectFolder& project, const std::string& transcript_name) {
    if (staged.transcript) {
        if (auto placed = staged.transcript->replace(); !placed) return error(kTranscriptLeadIn + placed.error());
        if (project.undo) project.undo->transcript_placed(transcript_name);
    }
    if (auto placed = staged.document.replace(); !placed) return error(kDocumentLeadIn + placed.error());
    if (project.undo) project.undo->keep();
    return {};
}

}  // namespace

Result<void> refuse_what_a_load_cannot_take(std::string_view manifest_json, std::string_view srt_text,
                                            std::size_t max_file_bytes) {
    if (manifest_json.size() > max_file_bytes) {
        return error(std::string(kDocumentLeadIn) + "the project is too large to save.");
    }
    if (srt_text.size() > max_file_bytes) return error(std::string(kTranscriptLeadIn) + "the transcript is too large to save.");
    return {};
}

Result<SavedProject> save_project(const base::AppHandle& app, const SaveProjectRequest& request) {
    OV_TRY_VOID(refuse_invalid_paths(request));
    OV_TRY_VOID(refuse_what_a_load_cannot_take(request.manifest_json, request.srt_text.value_or(std::string()),
                                               request.max_file_bytes));
    const FolderMode mode = folder_mode_of(request);
    // A new project has no transcript on disk to keep.
    if (!request.srt_text && mode != FolderMode::Existing) return error(kTranscriptLeadIn + std::string("none was given."));
    const std::string transcript_name = OV_TRY(transcript_name_for(request.manifest_json));

    const std::optional<fs::path> base_folder = OV_TRY(make_base_folder(app, request));
    ProjectFolder project = mode == FolderMode::Existing
                                ? OV_TRY(existing_project_folder(*request.existing_folder))
                                : OV_TRY(claim_new_project_folder(*base_folder, request.project_name));
    OV_TRY_VOID(make_exports_folder(project));

    std::optional<TranscriptPlace> transcript;
    if (request.srt_text) transcript = OV_TRY(transcript_place(project.path, transcript_name));
    if (project.identity) remove_stale_temporaries(project.path, transcript);
    StagedProject staged = OV_TRY(stage_files(project.path, transcript, request));
    std::optional<std::string> replaced;
    if (project.identity) replaced = OV_TRY(digest_to_replace(project, request));
    OV_TRY_VOID(replace_files(staged, project, transcript_name));

    SavedProject saved{std::move(project.answer), std::move(replaced), base::sha256_hex(request.manifest_json)};
    if (saved.replaced_digest && request.history != nullptr) {
        request.history->record(*project.identity, *saved.replaced_digest, saved.written_digest);
    }
    return saved;
}

Result<std::string> save_project_copy(const base::AppHandle& app, const ProjectCopyRequest& request) {
    if (has_nul(request.folder)) return error(kInvalidPathText);
    SaveProjectRequest copy;
    if (request.parent_folder) {
        copy.parent_folder = *request.parent_folder;
    } else {
        // Beside the project: its folder's parent, whatever separators end the path.
        fs::path folder(request.folder);
        while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
        copy.parent_folder = folder.has_parent_path() ? folder.parent_path().native() : std::string(".");
    }
    copy.project_name = request.project_name;
    copy.manifest_json = request.manifest_json;
    copy.srt_text = request.srt_text;
    SavedProject saved = OV_TRY(save_project(app, copy));
    return std::move(saved.folder);
}

}  // namespace app::projects
