#pragma once
// One listing of a folder's entries: the open directory stream is owned and closed here,
// and "." and ".." are never handed out.

#include <dirent.h>

#include <filesystem>
#include <memory>

#include "base/result.hpp"

namespace base {

class DirectoryListing {
public:
    /**
     * Lists the open folder `folder`, which stays the caller's: the listing reads through a
     * descriptor of its own, so it starts at the folder's first entry whatever was read from
     * `folder` before. Error: the operating system's text.
     */
    static Result<DirectoryListing> of(int folder);
    /** Lists the folder at `folder`. Error: the operating system's text. */
    static Result<DirectoryListing> at(const std::filesystem::path& folder);

    /**
     * The next entry's name, in the file system's order; null once the listing ends (a read
     * error ends it too). Valid until the next call.
     */
    const char* next();
    /** The listed folder, for calls relative to it (`fstatat`, `openat`) while the listing lasts. */
    int folder() const { return ::dirfd(directory_.get()); }

private:
    struct Closer {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    explicit DirectoryListing(DIR* directory) : directory_(directory) {}

    std::unique_ptr<DIR, Closer> directory_;
};

}  // namespace base
