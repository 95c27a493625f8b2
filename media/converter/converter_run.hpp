#pragma once
// One run of the media converter (ffmpeg): how it ended and what its progress output said on
// the way. Rendering, transcription and word alignment all run it through here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/progress/render_progress.hpp"

namespace media {

struct RunEnd {
    enum class Kind { Finished, StartFailed, WaitFailed, Failed } kind = Kind::Finished;
    std::string os_text;  // for StartFailed and WaitFailed
    /** The last frame count the run reported ("frame=" progress lines). */
    std::optional<std::int64_t> frames;

    bool finished() const { return kind == Kind::Finished; }
};

/**
 * Runs the converter to its end. With `progress`, its progress lines ("-progress pipe:1")
 * are reported as they arrive; without, its standard output is read and dropped. Its
 * standard error is always read and dropped: the failure texts are the callers' own.
 */
RunEnd run_converter(const std::filesystem::path& ffmpeg, std::vector<std::string> arguments,
                     RenderProgress* progress = nullptr);

}  // namespace media
