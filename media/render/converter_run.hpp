#pragma once
// One run of the media converter during a render: how it ended, and what its progress
// output said on the way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/render/render_progress.hpp"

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
 * are read to the end of its output and reported; without, its output is discarded.
 */
RunEnd run_converter(const std::filesystem::path& ffmpeg, std::vector<std::string> arguments,
                     RenderProgress* progress);

}  // namespace media
