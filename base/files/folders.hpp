#pragma once
// Creating folders with their missing parents.

#include <sys/types.h>

#include <filesystem>

#include "base/result.hpp"

namespace base {

/**
 * Creates `folder` and every missing parent with `mode` (less the file-creation mask). An
 * existing folder, or a link to one, counts as created. Error: the operating-system error
 * text ("Not a directory" when something else is in the way).
 */
Result<void> create_folders(const std::filesystem::path& folder, mode_t mode);

}  // namespace base
