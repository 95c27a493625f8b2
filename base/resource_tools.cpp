/*
 * Builds a tool's path and returns it only once stat has found a regular file there; the
 * application-handle form looks up the folder, then hands over.
 */
#include "base/resource_tools.hpp"

#include <sys/stat.h>

#include <string>

namespace base {

namespace fs = std::filesystem;

Result<fs::path> tool(const fs::path& resource_folder, std::string_view name) {
    const fs::path path = resource_folder / "resources" / "whisper" / fs::path(std::string(name));
    struct stat status {};
    // stat reads up to the first NUL, so "ffmpeg\0x" would pass as "ffmpeg" without this test.
    if (name.find('\0') == std::string_view::npos && ::stat(path.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
        return path;
    }
    return error("Local transcription is not bundled correctly: missing " + std::string(name) +
                 ". Reinstall Orvane.");
}

Result<fs::path> tool(const AppHandle& app, std::string_view name) {
    const fs::path folder = OV_TRY(app.resource_folder());
    return tool(folder, name);
}

}  // namespace base
