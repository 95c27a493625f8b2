/*
 * Checks that a recording can be handed to the speech tool and builds the ffmpeg command that
 * converts it. The two functions share one numbering: the index looked up among the audio streams
 * is the one placed after "0:" in -map, so it counts the file's streams of every kind. Neither
 * function starts the conversion.
 */
#include "media/transcription/speech_audio.hpp"

#include <charconv>

#include "base/files/utf8.hpp"
#include "base/process/file_argument.hpp"
#include "media/models/speech_models.hpp"

namespace media {

namespace {

/** Seconds with exactly three decimals, whatever the locale: 12.5 → "12.500". */
std::string fixed_seconds(double seconds) {
    char buffer[64];
    // Rounds to the third decimal, so 3.0004 becomes "3.000". A value too long for the buffer
    // gives an empty string.
    auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return std::string(buffer, status == std::errc() ? end : buffer);
}

}  // namespace

std::vector<std::string> speech_audio_arguments(const std::filesystem::path& recording, std::uint64_t audio_stream,
                                                const std::filesystem::path& output, std::optional<TimeSpan> window) {
    std::vector<std::string> arguments{"-y"};
    if (window) arguments.insert(arguments.end(), {"-ss", fixed_seconds(window->start), "-t", fixed_seconds(window->duration())});
    arguments.insert(arguments.end(), {"-i", base::file_argument(recording), "-map", "0:" + std::to_string(audio_stream),
                                       "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le",
                                       base::repair_utf8(output.native())});
    return arguments;
}

base::Result<SpeechInput> check_speech_input(const base::AppHandle& app, std::string_view model,
                                             const std::string& recording, std::uint64_t audio_stream,
                                             const ModelCatalogue& catalogue) {
    SpeechInput input;
    // The model comes first, so a missing one is reported without inspecting the recording.
    input.model = OV_TRY(installed_model(app, model, catalogue));
    input.inspection = OV_TRY(inspect_media(app, recording, std::nullopt));
    // Only audio streams are searched: asking for 0 when the picture has index 0 ends in the
    // error.
    for (const AudioStream& stream : input.inspection.audio_streams) {
        if (stream.index == audio_stream) return input;
    }
    return base::error("The selected audio track is no longer available.");
}

}  // namespace media
