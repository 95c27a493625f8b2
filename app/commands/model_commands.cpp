/*
 * Registers the commands for the speech models. The status check and the installation each read
 * the model name first and return a job, so a bad argument is answered without starting any work;
 * the removal runs directly as a main command. Whether the name is a known model is left to the
 * media functions.
 */
#include "app/commands/command_groups.hpp"
#include "media/models/speech_models.hpp"

namespace app {

void add_model_commands(CommandTable& table) {
    table.add_task("transcription_status", "The transcription status check stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       std::string model = OV_TRY(args.text("model"));
                       // The job runs after handles has gone, so it takes the application's
                       // address and a copy of the name. The application must outlive the job.
                       base::AppHandle* app = &handles.app;
                       return Job([app, model]() -> base::Result<base::Json> {
                           media::TranscriptionStatus status = OV_TRY(media::transcription_status(*app, model));
                           return media::to_json(status);
                       });
                   });

    table.add_task("install_whisper_model", "The model installation task stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       std::string model = OV_TRY(args.text("model"));
                       base::AppHandle* app = &handles.app;
                       return Job([app, model]() -> base::Result<base::Json> {
                           OV_TRY_VOID(media::install_whisper_model(*app, model));
                           return base::Json(nullptr);
                       });
                   });

    table.add_main("remove_whisper_model", [](const base::Fields& args, CommandHandles handles) -> base::Result<base::Json> {
        std::string model = OV_TRY(args.text("model"));
        OV_TRY_VOID(media::remove_whisper_model(handles.app, model));
        return base::Json(nullptr);
    });
}

}  // namespace app
