/*
 * Runs the converter as a child process and sorts the outcome into a RunEnd, checking for a failed
 * start, a failed wait and an unsuccessful exit in that order. With a progress object, each
 * standard-output line feeds both it and the frame count.
 */
#include "media/render/converter_run.hpp"

#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "media/render/render_plan.hpp"

namespace media {

RunEnd run_converter(const std::filesystem::path& ffmpeg, std::vector<std::string> arguments,
                     RenderProgress* progress) {
    base::ChildOptions options;
    options.program = ffmpeg;
    options.arguments = std::move(arguments);
    RunEnd end;
    base::Result<base::ChildOutcome> outcome = base::error("");
    if (progress) {
        options.output = base::ChildOptions::Output::Capture;
        outcome = base::run_child_lines(options, [&](base::Stream stream, const std::string& line) {
            if (stream != base::Stream::Output) return;
            progress->line(line);
            // A line without a frame count leaves the earlier one standing.
            if (const auto frames = progress_frames(line)) end.frames = frames;
        });
    } else {
        options.output = base::ChildOptions::Output::Discard;
        outcome = base::run_child(options);
    }
    // Failures return a fresh RunEnd, so frames counted before them are dropped.
    if (!outcome) return RunEnd{RunEnd::Kind::StartFailed, outcome.error(), {}};
    if (outcome->wait_error_number) {
        return RunEnd{RunEnd::Kind::WaitFailed, base::os_error_text(*outcome->wait_error_number), {}};
    }
    if (!outcome->succeeded()) return RunEnd{RunEnd::Kind::Failed, {}, {}};
    return end;
}

}  // namespace media
