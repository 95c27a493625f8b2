/*
 * The folder mkdtemp creates belongs to whichever object holds its path, and is deleted with it.
 */
#include "media/render/segment_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/os_error.hpp"

namespace media {

namespace fs = std::filesystem;

base::Result<SegmentFolder> SegmentFolder::create(const fs::path& destination) {
    std::string pattern =
        (destination.parent_path() / ("." + destination.filename().string() + ".segments-XXXXXX")).string();
    // Fills in the X's inside pattern, which then names the real folder.
    if (::mkdtemp(pattern.data()) == nullptr) return base::error(base::os_error_text(errno));
    return SegmentFolder(fs::path(pattern));
}

// A moved-from path may keep its text, and other's destructor would then delete the folder.
SegmentFolder::SegmentFolder(SegmentFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

SegmentFolder::~SegmentFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace media
