#pragma once
// Whole-file writes that either replace the target completely or leave it as it was.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace base {

/**
 * Writes `bytes` to a new file beside `target` (created exclusively with `mode`, reduced
 * by the process's file-creation mask), flushes it to disk and renames it over `target`.
 * A symbolic link at `target` is replaced, never followed. On any failure the temporary
 * file is removed and `target` is untouched; the error is the operating-system error text.
 */
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode = 0600);

/**
 * The same through a temporary file whose path the caller chooses (beside `target`). It is
 * created exclusively: anything already at that path, a link included, fails the write with
 * the operating-system error text and is left alone. The content is flushed before the
 * rename, the rename itself is not: for files rewritten every few seconds, one flush a
 * write is what readers need.
 */
Result<void> write_file_atomically_via(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                       std::string_view bytes, mode_t mode);

}  // namespace base
