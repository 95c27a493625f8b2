/*
 * Registers transcription as a task and the export of its diagnostic report as a main-thread
 * command. The task reads its whole request first and moves it into the job, so a bad argument is
 * answered without starting a worker. The export does its work within the dispatcher's call.
 */
#include "app/commands/command_groups.hpp"
#include "media/transcription/local_transcription.hpp"
#include "media/transcription/transcription_diagnostics.hpp"

namespace app {

void add_transcription_commands(CommandTable& table) {
    table.add_task("transcribe_local_media", "The transcription task stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       media::TranscriptionRequest request;
                       request.path = OV_TRY(args.text("path"));
                       request.language = OV_TRY(args.text("language"));
                       request.audio_stream = OV_TRY(args.unsigned_integer("audioStream"));
                       request.model = OV_TRY(args.text("model"));
                       request.job_id = OV_TRY(args.optional_text("jobId"));
                       // `handles` is a parameter and ends when this lambda returns, so the job
                       // takes a pointer to the handle itself and no reference to the parameter.
                       // The dispatcher keeps that handle alive as long as the job.
                       base::AppHandle* app = &handles.app;
                       return Job([app, request = std::move(request)]() -> base::Result<base::Json> {
                           media::LocalTranscription transcription = OV_TRY(media::transcribe_local_media(*app, request));
                           return base::Json(media::to_json(transcription));
                       });
                   });

    table.add_main("export_transcription_diagnostics",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<base::Json> {
                       std::string job_id = OV_TRY(args.text("jobId"));
                       std::string folder = OV_TRY(args.text("folder"));
                       std::string copy = OV_TRY(media::export_transcription_diagnostics(handles.app, job_id, folder));
                       return base::Json(std::move(copy));
                   });
}

}  // namespace app
