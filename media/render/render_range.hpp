#pragma once
// One passage of a story as the page sends it for rendering: seconds of the recording,
// and for video the frame numbers at the export frame rate.

#include <cstdint>
#include <optional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "media/time/time_span.hpp"

namespace media {

struct RenderRange {
    TimeSpan seconds;                         // seconds of the recording
    std::optional<std::int64_t> start_frame;  // first frame at the export rate
    std::optional<std::int64_t> end_frame;    // end frame (exclusive)
};

/**
 * Reads a range from an object {start, end, startFrame?, endFrame?} (other keys ignored)
 * or from an array of exactly four elements in that order, the frames possibly null.
 * The error is the reader's reason ("missing field `start`", "invalid type: …").
 */
base::Result<RenderRange> read_render_range(const base::Json& value);

}  // namespace media
