#pragma once
// What this process itself wrote into the project.json of each project folder: which
// content each save replaced and what it left. A save whose document was read from a
// content that Orvane's own saves have since replaced comes from no second writer: every
// change in between is Orvane's. Used on the main thread only, as the project commands are.

#include <sys/types.h>

#include <compare>
#include <deque>
#include <map>
#include <string>

namespace app::projects {

/** A folder as the file system knows it, whatever path names it. */
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};

class ProjectWriteHistory {
public:
    /** A save in `folder` replaced the content of digest `replaced` by that of `written`. */
    void record(FolderIdentity folder, std::string replaced, std::string written);

    /** Whether the content `current` is `read`, or follows from it through this process's own saves alone. */
    bool leads_to(FolderIdentity folder, const std::string& read, const std::string& current) const;

private:
    struct Save {
        std::string replaced;
        std::string written;
    };
    // Far more saves than are made between two saves of the open project; older ones are dropped.
    static constexpr std::size_t kKeptPerFolder = 256;
    std::map<FolderIdentity, std::deque<Save>> saves_;
};

}  // namespace app::projects
