#pragma once
// Project folders: one folder per interview holding `project.json` (the page's document,
// stored byte for byte), `transcript.srt` and the `exports` folder. The page sends and
// receives both files whole; only `load_project` looks inside the document, for the name
// of the transcript.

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
    std::string srt_text;
    /**
     * With `existing_folder`: the SHA-256 (lower-case hex) of the project.json that the
     * document was read from or last saved as. The save is refused when project.json now
     * holds anything else that Orvane's own saves did not make from it.
     */
    std::optional<std::string> stored_digest;
    /** This process's own saves; null: only a project.json equal to `stored_digest` is taken. */
    ProjectWriteHistory* history = nullptr;
};

/** The refusal of a save into a project whose project.json someone else changed since it was read. */
std::string changed_outside_text(std::string_view folder);

/** The failure of a save into a project folder that is no longer where it was. */
std::string moved_folder_text(std::string_view folder);

/**
 * Writes the document and the transcript into an existing project folder, or into a new
 * folder made under `parent_folder` (default: `Projects` in the local data folder).
 * Both files are made ready before either is replaced, the transcript first, so a full
 * disk leaves the previous pair; a new folder whose save fails is taken away again.
 * Answers the project folder's path.
 */
base::Result<std::string> save_project(const base::AppHandle& app, const SaveProjectRequest& request);

struct LoadedProject {
    std::string folder;
    std::string manifest;
    std::string transcript;
};

/** Reads a project from its folder or from the `project.json` inside it. */
base::Result<LoadedProject> load_project(const std::string& path);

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
