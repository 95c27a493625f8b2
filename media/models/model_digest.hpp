#pragma once
// SHA-256 of whole model files, read in large chunks through one reusable buffer so that
// memory stays flat while a 3 GB file is hashed.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace media {

/** Bytes per read; OpenSSL's digest keeps up with the disk only with large reads. */
inline constexpr std::size_t kDigestChunkBytes = 1'048'576;

/**
 * 64 lower-case hexadecimal digits, or the operating-system error's text. On a job's thread
 * it ends between two reads once the job is asked to stop (`base::kJobStoppedText`): a whole
 * model takes seconds to minutes to read.
 */
base::Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace media
