#pragma once
// The WAV files a render writes: their length read from their own header, and segments
// joined by copying their samples. Neither needs another converter run, whose start-up
// costs more than the work itself for a story's sound.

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

/**
 * Writes `destination` as one WAV file holding the samples of `parts` one after the
 * other; the parts must share one format. Fails with the operating-system error's text,
 * or with a reason when the parts differ or would outgrow a WAV file's 4 GiB.
 */
base::Result<void> join_wav_files(const std::vector<std::filesystem::path>& parts,
                                  const std::filesystem::path& destination);

}  // namespace media
