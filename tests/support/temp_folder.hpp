#pragma once
// A fresh folder for one test, removed with everything in it when the test ends. It lives
// under the build tree's disk (not /tmp, which may be tmpfs) unless TMPDIR says otherwise.

#include <filesystem>

namespace testing_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

/** Writes `content` to `path`, creating parent folders. */
void write_file(const std::filesystem::path& path, const std::string& content);
/** The whole content of `path`, or empty when it cannot be read. */
std::string read_file(const std::filesystem::path& path);

}  // namespace testing_support
