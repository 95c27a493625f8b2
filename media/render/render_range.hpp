#pragma once
// One passage of a story as the page sends it for rendering: seconds of the recording,
// and for video the frame numbers at the export frame rate.

#include <cstdint>
#include <optional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "media/time/time_span.hpp"
#include "media/time/units.hpp"

namespace media {

struct RenderRange {
    TimeSpan seconds;                 // seconds of the recording
    std::optional<FrameSpan> frames;  // its frames at the export rate, when the page gives them
};

/**
 * Reads a range from an object {start, end, startFrame?, endFrame?} (other keys ignored)
 * or from an array of exactly four elements in that order, the frames possibly null; the
 * two frames come together or not at all. The error is the reader's reason ("missing
 * field `start`", "invalid type: …").
 */
base::Result<RenderRange> read_render_range(const base::Json& value);

}  // namespace media
