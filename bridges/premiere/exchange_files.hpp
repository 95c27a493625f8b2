#pragma once
// Reading the files the panel writes without trusting them, and replacing our own files so
// that no reader ever sees one half written.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace premiere {

inline constexpr std::size_t kMaxConnectionFileBytes = 2'000'000;

inline constexpr const char* kSymbolicLinkText = "Connection files cannot be symbolic links.";
inline constexpr const char* kTooLargeText = "Connection file is too large.";
inline constexpr const char* kInvalidFileText = "Invalid connection file.";

/**
 * The JSON value in the file at `path` (any kind of value), with the members of every
 * object in ascending key order. Refused: a symbolic link, anything but a regular file (a
 * FIFO never blocks), more than 2,000,000 bytes, and anything but one JSON value with only
 * white space around it (a byte-order mark, nesting deeper than 256 levels). Other errors
 * are the operating system's text.
 */
base::Result<base::Json> read(const std::filesystem::path& path);

/** The same for the file `name` of the open folder `folder`. */
base::Result<base::Json> read_at(int folder, const char* name);

/**
 * Numbers the temporary files of `atomic` across the whole process: every write takes the
 * next value, whether it succeeds or not, whichever thread writes.
 */
extern std::atomic<std::uint64_t> next_temporary_number;

/**
 * The temporary file beside `target` for process `process` and number `number`: the
 * target's extension replaced by "<process>.<number>.tmp" (desktop.json gives
 * desktop.512.7.tmp), or that suffix appended after a "." when the name has no extension.
 */
std::filesystem::path temporary_path(const std::filesystem::path& target, pid_t process, std::uint64_t number);

/**
 * Replaces `target` with the compact JSON text of `value` (members in ascending key order,
 * no line break at the end) through its temporary file, created exclusively, flushed and
 * renamed over the target. On failure the temporary file is removed and the target keeps
 * its content; the error is the operating system's text.
 */
base::Result<void> atomic(const std::filesystem::path& target, const base::Json& value);

/**
 * Hands the name of every entry of `folder` (but "." and "..") to `visit`, with the open
 * folder for lookups relative to it, in the order the file system lists them, until `visit`
 * returns false. An entry the listing cannot deliver
 * ends the listing. Error: the operating system's text when the folder cannot be opened.
 */
base::Result<void> each_entry(const std::filesystem::path& folder, const std::function<bool(int folder, const char* name)>& visit);

/** The same for the open folder `folder` (which stays open and the caller's). */
base::Result<void> each_entry(int folder, const std::function<bool(int folder, const char* name)>& visit);

/** The same for text that is already the value's sorted compact form. */
base::Result<void> atomic_text(const std::filesystem::path& target, std::string_view text);

/**
 * `atomic` for the file `name` of the open folder `folder`: the temporary file and the
 * rename stay in that folder, whatever its path leads to by now.
 */
base::Result<void> atomic_at(int folder, const std::string& name, const base::Json& value);
base::Result<void> atomic_text_at(int folder, const std::string& name, std::string_view text);

/** Whether something exists at `name` in the open folder (symbolic links followed). */
bool exists_at(int folder, const std::string& name);

/**
 * The mode of every file the exchange writes: the credential, stories and receipts are for
 * this user alone, whatever the folder's own mode lets others see.
 */
inline constexpr mode_t kExchangeFileMode = 0600;

}  // namespace premiere
