#pragma once
// Reading whole files that someone else may have put in our way: a FIFO or device never
// blocks the thread, a file that grows while it is read never beats the size limit, and a
// symbolic link is refused where the caller says so.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace base {

enum class Links { Refuse, Follow };

/** The error text of an item that is neither a regular file nor a folder. */
inline constexpr const char* kNotRegularFileText = "not a regular file";

/**
 * The whole content of the regular file at `path`, at most `max_bytes` long. Opened with
 * O_NOFOLLOW (when `links` is Refuse), O_NONBLOCK and O_CLOEXEC, then checked with fstat.
 * Errors: the operating-system error text (a folder gives "Is a directory (os error 21)"),
 * `kNotRegularFileText`, or "larger than {max_bytes} bytes". The error's kind says which
 * it was: Open, NotRegular (a folder too), TooLarge or Read.
 */
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, Links links);

/**
 * The same checks and reading for a descriptor the caller opened (for example with
 * openat2). The descriptor stays open and owned by the caller.
 */
Result<std::string> read_open_file(int descriptor, std::size_t max_bytes);

}  // namespace base
