#pragma once
// Rendering a story version: the passages of one recording played back to back, as a WAV
// file (48 kHz, 24-bit PCM) or an MP4 file (H.264 and AAC). The converter writes a partial
// file beside the destination; it is measured against the requested timeline, and only a
// file that passes is renamed onto the destination.
//
// Every passage starts on its own frame of the export rate's grid and its sound lasts
// exactly the passage (silence where the recording's sound ends early), so no cut moves
// the ones after it. A video's passages are each read from their own seeked input, so
// the converter never holds decoded frames of passages that come later in the story but
// earlier in the recording. Long stories are rendered in batches of passages into
// temporary segments: a video's picture segments are joined without re-encoding, beside
// one run that cuts and encodes the sound of the whole story, so joins never shift it.
// A WAV is decoded in recording order, passages that lie close together read as one
// stretch, into temporary files, and its passages are copied out of them in story order.
// Memory therefore stays bounded whatever the number and order of passages.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "media/progress/render_progress.hpp"
#include "media/render/render_range.hpp"

namespace media {

struct RenderRequest {
    std::string source_path;
    std::vector<RenderRange> ranges;
    std::string output_path;
    /** Container index of the audio stream (stream 0:n); the first audio stream when absent. */
    std::optional<std::uint64_t> audio_stream;
    /** Export frame rate (video only); not finite or not above 0 means 25. */
    double fps = 25;
};

/**
 * How much one converter run takes before the story is split into segments: for video the
 * passages of the picture's batches; for audio (and a segmented video's sound) the inputs,
 * each a stretch of the recording that holds one or more passages.
 */
struct RenderBatching {
    std::size_t video_ranges_per_batch = 20;
    std::size_t audio_ranges_per_batch = 32;
    /**
     * Passages of the sound at most this far apart in the recording are read as one
     * stretch: up to about 20 s, decoding the sound between them costs the converter less
     * than opening another input of the recording does.
     */
    double sound_gap_seconds = 20;
};

/** The result of both renders. */
struct VideoRender {
    std::string path;
    double duration_seconds = 0;  // read from the finished file's own header, where the prober reads it
};

/** {"path", "durationSeconds"}. */
base::Json to_json(const VideoRender& render);

/** WAV render; blocks until the file is finished or the render failed. */
base::Result<VideoRender> render_audio_blocking(base::AppHandle& app, const RenderRequest& request,
                                                const RenderBatching& batching = {});

/** MP4 render; blocks until the file is finished or the render failed. */
base::Result<VideoRender> render_video_blocking(base::AppHandle& app, const RenderRequest& request,
                                                const RenderBatching& batching = {});

}  // namespace media
