#pragma once
// A private folder for the temporary files of one render, beside its destination (so on
// the same disk), removed with everything in it whatever the outcome.

#include <filesystem>

#include "base/result.hpp"

namespace media {

class SegmentFolder {
public:
    /** A new folder ".<destination name>.segments-XXXXXX"; the error is the OS text. */
    static base::Result<SegmentFolder> create(const std::filesystem::path& destination);
    SegmentFolder(SegmentFolder&& other) noexcept;
    SegmentFolder(const SegmentFolder&) = delete;
    SegmentFolder& operator=(const SegmentFolder&) = delete;
    SegmentFolder& operator=(SegmentFolder&&) = delete;
    ~SegmentFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit SegmentFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace media
