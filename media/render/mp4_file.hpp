#pragma once
// The length of a finished MP4 file, read from its movie header ("mvhd"), which is where
// the prober takes it from too; reading it costs no converter or prober start-up.

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace media {

/**
 * The movie's duration in seconds, or nothing when the file holds no readable movie
 * header. Fails with the operating-system error's text when the file cannot be read.
 */
base::Result<std::optional<double>> read_mp4_duration(const std::filesystem::path& file);

}  // namespace media
