#pragma once
// Creating folders with their missing parents, and making new entries survive a crash.

#include <sys/types.h>

#include <filesystem>

#include "base/result.hpp"

namespace base {

/**
 * Creates `folder` and every missing parent with `mode` (less the file-creation mask), each
 * new folder flushed into its parent. An existing folder, or a link to one, counts as
 * created. Error: the operating-system error text ("Not a directory" when something else is
 * in the way).
 */
Result<void> create_folders(const std::filesystem::path& folder, mode_t mode);

/**
 * Flushes the entries of the folder to disk, so that a folder or file just made or renamed
 * in it is still there after a crash. A failure is not reported: what was made is in place
 * and works, only its surviving a crash is less sure, and the caller has nothing to undo.
 */
void flush_folder_entries(const std::filesystem::path& folder);
void flush_folder_entries(int folder);

}  // namespace base
