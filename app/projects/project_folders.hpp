#pragma once
// Project folders: one folder per interview holding `project.json` (the page's document,
// stored byte for byte), `transcript.srt` and the `exports` folder. The page sends and
// receives both files whole; only `load_project` looks inside the document, for the name
// of the transcript.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/projects/write_history.hpp"
#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace app::projects {

/** The text for a path from the page that the file system cannot take (a NUL inside). */
inline constexpr const char* kInvalidPathText = "That path is not valid.";

/**
 * The largest project.json, and the largest transcript, that `load_project` reads, and so
 * the largest that a save writes. Far above any real document or transcript; it only
 * bounds what one read may take.
 */
inline constexpr std::size_t kMaxProjectFileBytes = 512u * 1024 * 1024;

/**
 * The folder name of a new project: white space trimmed, the nine characters that file
 * managers refuse (" * / : < > ? \ |) turned into hyphens, runs of white space joined as one
 * space; "Untitled interview" when nothing is left.
 */
std::string safe_project_folder_name(std::string_view project_name);

struct SaveProjectRequest {
    std::optional<std::string> parent_folder;
    std::optional<std::string> existing_folder;
    std::string project_name;
    std::string manifest_json;
    /** None (into an existing project only): the transcript on disk stays as it is. */
    std::optional<std::string> srt_text;
    /**
     * With `existing_folder`: the SHA-256 (lower-case hex) of the project.json that the
     * document was read from or last saved as. The save is refused when project.json now
     * holds anything else that Orvane's own saves did not make from it.
     */
    std::optional<std::string> stored_digest;
    /** This process's own saves; null: only a project.json equal to `stored_digest` is taken. */
    ProjectWriteHistory* history = nullptr;
    /** The largest document or transcript written: what `load_project` reads (tests take less). */
    std::size_t max_file_bytes = kMaxProjectFileBytes;
};

/**
 * Refuses, with the save's own texts, a document or a transcript larger than a load takes:
 * nothing is written that its reader would refuse.
 */
base::Result<void> refuse_what_a_load_cannot_take(std::string_view manifest_json, std::string_view srt_text,
                                                  std::size_t max_file_bytes = kMaxProjectFileBytes);

/** What a save wrote. */
struct SavedProject {
    /** The project folder's path, as the page is answered. */
    std::string folder;
    /** Of a save into an existing project: the digest of the project.json it replaced. */
    std::optional<std::string> replaced_digest;
    /** The digest of the project.json it wrote. */
    std::string written_digest;
};

/** The refusal of a save into a project whose project.json someone else changed since it was read. */
std::string changed_outside_text(std::string_view folder);

/** The failure of a save into a project folder that is no longer where it was. */
std::string moved_folder_text(std::string_view folder);

/**
 * Writes the document and the transcript into an existing project folder, or into a new
 * folder made under `parent_folder` (default: `Projects` in the local data folder). The
 * transcript goes to the file the document's `transcriptFile` names, as a load reads it.
 * Both files are made ready before either is replaced, the transcript first, so a full
 * disk leaves the previous pair; a new folder whose save fails is taken away again.
 */
base::Result<SavedProject> save_project(const base::AppHandle& app, const SaveProjectRequest& request);

/** A project's document and transcript to be kept as a project folder of their own. */
struct ProjectCopyRequest {
    /** The project folder the copy is made from. */
    std::string folder;
    std::string project_name;
    std::string manifest_json;
    std::string srt_text;
    /** Where the copy goes; none: beside `folder`. */
    std::optional<std::string> parent_folder;
};

/**
 * Saves the document and transcript as a new project folder named after `project_name`
 * (which says it is a copy), as a save into a parent folder does: never over anything that
 * exists. Answers the new folder's path.
 */
base::Result<std::string> save_project_copy(const base::AppHandle& app, const ProjectCopyRequest& request);

struct LoadedProject {
    std::string folder;
    std::string manifest;
    std::string transcript;
};

/**
 * Reads a project from its folder or from the `project.json` inside it; neither file may
 * be larger than `max_file_bytes` (tests take less).
 */
base::Result<LoadedProject> load_project(const std::string& path, std::size_t max_file_bytes = kMaxProjectFileBytes);

/** Writes `content` to `exports/<filename>` of a project folder; answers the file's path. */
base::Result<std::string> save_project_export(const std::string& folder, const std::string& filename,
                                              const std::string& content);

/** Moves a project folder to the user's trash; never deletes it for good. */
base::Result<void> delete_project_files(const std::string& path);

/**
 * Shows an item in the file manager. Only the existence check is waited for: the request
 * to the file manager goes out asynchronously on the default main context.
 */
base::Result<void> reveal_in_finder(const std::string& path);

/** Whether `folder` holds a `project.json` that is a regular file (links followed). */
bool is_project_folder(const std::string& folder);

}  // namespace app::projects
