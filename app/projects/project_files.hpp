#pragma once
// What the project commands share about the files they make: the modes of project folders
// and files, and paths from the page and back.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/files/utf8.hpp"

namespace app::projects {

inline constexpr mode_t kFolderMode = 0777;         // reduced by the file-creation mask
inline constexpr mode_t kFileMode = 0666;           // reduced by the file-creation mask
inline constexpr mode_t kPrivateFolderMode = 0700;  // folders of our own in the local data folder

inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

/** A path as the page is answered: bytes that are not UTF-8 replaced. */
inline std::string path_text(const std::filesystem::path& path) { return base::repair_utf8(path.native()); }

}  // namespace app::projects
