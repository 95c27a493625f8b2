#pragma once
// The WAV files a render writes: their length read from their own header, and a story's
// sound put together by copying runs of samples out of the files the converter wrote.
// Neither needs another converter run, whose start-up costs more than the work itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace media {

/** Where a WAV file's samples lie and how they are laid out. */
struct WavLayout {
    std::string format_chunk;  // the body of the "fmt " chunk, as written
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;  // bytes per sample frame (all channels)
    std::uint64_t data_offset = 0;  // where the samples begin
    std::uint64_t data_bytes = 0;   // how many bytes of samples the file holds
};

/**
 * The layout of a RIFF/WAVE file, or nothing when the file is not one. Fails with the
 * operating-system error's text when the file cannot be read.
 */
base::Result<std::optional<WavLayout>> read_wav_layout(const std::filesystem::path& file);

/** The samples' length in seconds; 0 for a layout without samples or sample rate. */
double wav_seconds(const WavLayout& layout);

/** A run of sample frames (one sample of every channel) of a WAV file. */
struct WavPiece {
    std::filesystem::path file;
    std::uint64_t first_frame = 0;
    std::uint64_t frames = 0;
};

/**
 * Writes `destination` as one WAV file holding the samples of `pieces` one after the
 * other; a file may give any number of pieces, in any order, and all must share one
 * format. Fails with the operating-system error's text, or with a reason when the files
 * differ, a piece reaches past its file's samples or the sound would outgrow a WAV file's
 * 4 GiB.
 */
base::Result<void> write_wav_pieces(const std::vector<WavPiece>& pieces, const std::filesystem::path& destination);

}  // namespace media
