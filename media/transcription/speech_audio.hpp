#pragma once
// The audio the speech tool reads, for transcription and alignment alike: one stream of the
// recording (or a window of it) converted by ffmpeg to 16 kHz mono 16-bit PCM WAV.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "media/inspection/media_inspection.hpp"
#include "media/models/model_catalogue.hpp"
#include "media/time/time_span.hpp"

namespace media {

/**
 * ffmpeg's arguments: "-y", the window of the recording ("-ss" start "-t" duration, seconds
 * with three decimals, before the input so ffmpeg seeks instead of decoding up to it), "-i"
 * and the recording, "-map 0:<stream>", "-ar 16000 -ac 1 -c:a pcm_s16le" and the output file.
 */
std::vector<std::string> speech_audio_arguments(const std::filesystem::path& recording, std::uint64_t audio_stream,
                                                const std::filesystem::path& output,
                                                std::optional<TimeSpan> window = std::nullopt);

/** What the speech tool is run with once the checks before it have passed. */
struct SpeechInput {
    std::filesystem::path model;  // the installed model's file
    MediaInspection inspection;   // the recording as it is now
};

/**
 * The checks before the speech tool runs over a recording: the model is installed, and the
 * recording, inspected again, still holds `audio_stream` ("The selected audio track is no
 * longer available." otherwise).
 */
base::Result<SpeechInput> check_speech_input(const base::AppHandle& app, std::string_view model,
                                             const std::string& recording, std::uint64_t audio_stream,
                                             const ModelCatalogue& catalogue);

}  // namespace media
