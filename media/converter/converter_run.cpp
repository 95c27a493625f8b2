/*
 * Runs the converter as a child process, passes each line of its standard output to the progress
 * sink and folds the ways a run can end into one RunEnd.
 */
#include "media/converter/converter_run.hpp"

#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "media/progress/progress_lines.hpp"

namespace media {

RunEnd run_converter(const std::filesystem::path& ffmpeg, std::vector<std::string> arguments,
                     RenderProgress* progress) {
    base::ChildOptions options;
    options.program = ffmpeg;
    options.arguments = std::move(arguments);
    options.output = base::ChildOptions::Output::Capture;
    RunEnd end;
    const base::Result<base::ChildOutcome> outcome =
        base::run_child_lines(options, [&](base::Stream stream, const std::string& line) {
            if (stream == base::Stream::Error || !progress) return;
            progress->line(line);
            // A line without a count leaves the earlier one in place, so the last reported count
            // wins.
            if (const auto frames = progress_frames(line)) end.frames = frames;
        });
    if (!outcome) return RunEnd{RunEnd::Kind::StartFailed, outcome.error(), {}};
    if (outcome->wait_error_number) {
        return RunEnd{RunEnd::Kind::WaitFailed, base::os_error_text(*outcome->wait_error_number), {}};
    }
    // A failed run may have counted frames before it stopped; they are dropped, so only a finished
    // run carries a count.
    if (!outcome->succeeded()) {
        end.kind = RunEnd::Kind::Failed;
        end.frames.reset();
    }
    return end;
}

}  // namespace media
