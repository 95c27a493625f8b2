/*
 * Registers the commands that save, copy, load, export, delete and reveal projects. The handlers
 * pass typed arguments to the projects functions; saving does more, as it also uses the registered
 * states, both for the write history and to tell held_edits about the finished save. Without
 * states the save still goes ahead, but without those two.
 */
#include "app/commands/command_groups.hpp"
#include "app/projects/project_folders.hpp"

namespace app {

void add_project_commands(CommandTable& table) {
    table.add_main("save_project", [](const base::Fields& args, CommandHandles handles) -> base::Result<base::Json> {
        projects::SaveProjectRequest request;
        request.parent_folder = OV_TRY(args.optional_text("parentFolder"));
        request.existing_folder = OV_TRY(args.optional_text("existingFolder"));
        request.project_name = OV_TRY(args.text("projectName"));
        request.manifest_json = OV_TRY(args.text("manifestJson"));
        // Into an existing project the transcript may be left out: the one on disk stays.
        if (request.existing_folder) request.srt_text = OV_TRY(args.optional_text("srtText"));
        else request.srt_text = OV_TRY(args.text("srtText"));
        request.stored_digest = OV_TRY(args.optional_text("storedDigest"));
        // The page's revision of the document saved; none for a document that is not the one
        // it hands over (a work result's, a rename's).
        const std::optional<double> held_revision = OV_TRY(args.optional_number("heldRevision"));
        // A pointer into the registered states, not a copy; not set here when there are none.
        if (handles.states != nullptr) request.history = &handles.states->project_writes;
        projects::SavedProject saved = OV_TRY(projects::save_project(handles.app, request));
        // Reached only after a successful save, since OV_TRY returns on an error: a failed save
        // does not touch the held edit.
        if (handles.states != nullptr) {
            handles.states->held_edits.save_succeeded(handles.app, saved.folder, held_revision, saved);
        }
        // The folder is moved out last, because save_succeeded above still reads it and the whole
        // of saved.
        return base::Json(std::move(saved.folder));
    });

    // This window's version as a project folder of its own, beside the project or elsewhere.
    table.add_main("keep_project_copy", [](const base::Fields& args, CommandHandles handles) -> base::Result<base::Json> {
        projects::ProjectCopyRequest request;
        request.folder = OV_TRY(args.text("folder"));
        request.project_name = OV_TRY(args.text("projectName"));
        request.manifest_json = OV_TRY(args.text("manifestJson"));
        // Required here, while save_project accepts a missing transcript for an existing folder.
        request.srt_text = OV_TRY(args.text("srtText"));
        request.parent_folder = OV_TRY(args.optional_text("parentFolder"));
        // Neither the held edits nor the write history is told: a copy does not count as saving
        // the project.
        return base::Json(OV_TRY(projects::save_project_copy(handles.app, request)));
    });

    table.add_main("load_project", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const std::string path = OV_TRY(args.text("path"));
        projects::LoadedProject project = OV_TRY(projects::load_project(path));
        // The answer goes by position: folder, manifest, transcript. A change of order would reach
        // the page without any error here.
        return base::Json::array({project.folder, project.manifest, project.transcript});
    });

    table.add_main("save_project_export", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        const std::string filename = OV_TRY(args.text("filename"));
        const std::string content = OV_TRY(args.text("content"));
        return base::Json(OV_TRY(projects::save_project_export(folder, filename, content)));
    });

    table.add_main("delete_project_files", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const std::string path = OV_TRY(args.text("path"));
        // Only the path is known here; which files go is decided by delete_project_files.
        OV_TRY_VOID(projects::delete_project_files(path));
        return base::Json(nullptr);
    });

    table.add_main("reveal_in_finder", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const std::string path = OV_TRY(args.text("path"));
        OV_TRY_VOID(projects::reveal_in_finder(path));
        return base::Json(nullptr);
    });
}

}  // namespace app
