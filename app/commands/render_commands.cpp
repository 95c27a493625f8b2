/*
 * Registers the two export commands as tasks. Their preparation steps read the arguments on the
 * dispatching thread, then return a job that renders on a worker and turns the finished render
 * into JSON. Both share `read_request` and `render_job`; they differ in the frame rate, which is
 * read for video alone, and in the blocking render function handed over.
 */
#include "app/commands/command_groups.hpp"
#include "media/render/story_render.hpp"

namespace app {

namespace {

// The arguments both renders share, read in the table's order.
base::Result<media::RenderRequest> read_request(const base::Fields& args) {
    media::RenderRequest request;
    request.source_path = OV_TRY(args.text("sourcePath"));
    request.ranges = OV_TRY(args.list<media::RenderRange>("ranges", media::read_render_range));
    request.output_path = OV_TRY(args.text("outputPath"));
    request.audio_stream = OV_TRY(args.optional_unsigned_integer("audioStream"));
    return request;
}

using Render = base::Result<media::VideoRender> (*)(base::AppHandle&, const media::RenderRequest&,
                                                    const media::RenderBatching&);

// The job keeps a reference to the handle, so the handle must outlive it; the dispatcher wraps the
// job together with the handle for that reason. The request is moved into the job because the
// preparation step has returned by the time it runs.
Job render_job(base::AppHandle& app, media::RenderRequest request, Render render) {
    return [&app, request = std::move(request), render]() -> base::Result<base::Json> {
        const media::VideoRender finished = OV_TRY(render(app, request, media::RenderBatching{}));
        return media::to_json(finished);
    };
}

}  // namespace

void add_render_commands(CommandTable& table) {
    table.add_task("render_video", "The video export task stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       media::RenderRequest request = OV_TRY(read_request(args));
                       // Read after the shared arguments, so when both `ranges` and `fps` are bad,
                       // the answer names `ranges`.
                       request.fps = OV_TRY(args.number("fps"));
                       return render_job(handles.app, std::move(request), media::render_video_blocking);
                   });
    table.add_task("render_audio", "The audio export task stopped unexpectedly: {}",
                   [](const base::Fields& args, CommandHandles handles) -> base::Result<Job> {
                       return render_job(handles.app, OV_TRY(read_request(args)), media::render_audio_blocking);
                   });
}

}  // namespace app
