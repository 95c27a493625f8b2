#pragma once
// The audio the speech tool reads, for transcription and alignment alike: one stream of the
// recording (or a window of it) converted by ffmpeg to 16 kHz mono 16-bit PCM WAV.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace media
