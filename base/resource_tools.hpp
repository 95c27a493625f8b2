#pragma once
// The command-line tools that come with the application: ffprobe, ffmpeg and whisper-cli,
// kept in `resources/whisper/` inside the resource folder.

#include <filesystem>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace base {

/**
 * The full path of the tool `name` inside `resource_folder`. It must be a regular file
 * (a symbolic link counts by its target); whether it may be executed is not tested.
 * Error: "Local transcription is not bundled correctly: missing {name}. Reinstall Orvane."
 * Only reads the file system, so it is safe from any thread.
 */
Result<std::filesystem::path> tool(const std::filesystem::path& resource_folder, std::string_view name);

/** The same through the application handle; a failing resource-folder lookup gives its text. */
Result<std::filesystem::path> tool(const AppHandle& app, std::string_view name);

}  // namespace base
