/*
 * Registers the word alignment task. The request is read from the arguments while the command is
 * being dispatched, and the blocking alignment runs only when the returned job is called.
 */
#include "app/commands/command_groups.hpp"
#include "media/alignment/alignment_job.hpp"

namespace app {

void add_alignment_commands(CommandTable& table) {
    table.add_task("align_local_audio", "The precise-cut task stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       media::AlignmentRequest request =
                           OV_TRY(args.nested<media::AlignmentRequest>("request", media::read_alignment_request));
                       // The job runs after this lambda has returned, so it keeps the
                       // application's address and its own request.
                       base::AppHandle* app = &handles.app;
                       return Job([app, request = std::move(request)]() -> base::Result<base::Json> {
                           media::AlignmentResponse response = OV_TRY(media::align_local_audio_blocking(*app, request));
                           return base::Json(media::to_json(response));
                       });
                   });
}

}  // namespace app
