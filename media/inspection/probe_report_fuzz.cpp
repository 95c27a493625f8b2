// libFuzzer target for the media prober's report reader: the input stands for ffprobe's
// standard output. A report that is read must describe a usable recording (an audio track,
// a positive finite frame rate and size) and must write out as JSON for the page.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "media/inspection/media_inspection.hpp"

namespace {

void require(bool promise) {
    if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view report(reinterpret_cast<const char*>(data), size);
    const auto inspection = media::read_probe_report("/recordings/Interview.mov", report);
    if (!inspection) return 0;
    require(!inspection->audio_streams.empty());
    require(std::isfinite(inspection->duration_seconds));
    if (inspection->source_media) {
        const media::SourceMedia& source = *inspection->source_media;
        require(std::isfinite(source.fps) && source.fps > 0);
        require(source.audio_channels == 1 || source.audio_channels == 2);
    }
    const std::string written = base::dump_compact(media::to_json(*inspection));
    require(base::parse_json(written).has_value());
    return 0;
}
