#pragma once
// DaVinci Resolve's own installation, found under its install root (/opt/resolve on Linux).

#include <filesystem>
#include <optional>
#include <string>

namespace resolve {

inline constexpr const char* kDefaultInstallRoot = "/opt/resolve";

/**
 * The installed version, or nothing when no installation is at `root` (the root is not a
 * folder, a link to one counts). The version comes from the first line of the installer's
 * docs/Welcome.txt ("… DaVinci Resolve Studio 18.6.4 …"); it is empty when that file is
 * missing or names no version.
 */
std::optional<std::string> installed_version(const std::filesystem::path& root);

}  // namespace resolve
