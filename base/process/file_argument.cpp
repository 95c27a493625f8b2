#include "base/process/file_argument.hpp"

#include "base/files/utf8.hpp"

namespace base {

std::string file_argument(const std::filesystem::path& path) {
    std::error_code failure;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, failure);
    // Without a working folder to resolve against, the path stays as given: still a file name.
    if (failure) absolute = path;
    return "file:" + repair_utf8(absolute.native());
}

}  // namespace base
