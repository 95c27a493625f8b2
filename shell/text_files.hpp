#pragma once
// Reading and writing whole text files for the page. Reads never block on a FIFO or a
// device and replace byte sequences that are not UTF-8; writes replace the file atomically.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace shell {

/** The whole text of a regular file. */
base::Result<std::string> read_text_file(const std::filesystem::path& path);

/**
 * Writes `text` to a temporary file beside `path`, flushes it and renames it over `path`
 * (a link at `path` is replaced, never followed). An existing file keeps its permissions.
 */
base::Result<void> write_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace shell
