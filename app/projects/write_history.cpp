#include "app/projects/write_history.hpp"

#include <set>
#include <utility>

namespace app::projects {

void ProjectWriteHistory::record(FolderIdentity folder, std::string replaced, std::string written) {
    std::deque<Save>& saves = saves_[folder];
    saves.push_back(Save{std::move(replaced), std::move(written)});
    if (saves.size() > kKeptPerFolder) saves.pop_front();
}

bool ProjectWriteHistory::leads_to(FolderIdentity folder, const std::string& read, const std::string& current) const {
    if (read == current) return true;
    const auto found = saves_.find(folder);
    if (found == saves_.end()) return false;
    // In the order they were made, each save that replaced a content reached so far reaches its own.
    std::set<std::string> reached{read};
    for (const Save& save : found->second) {
        if (reached.contains(save.replaced)) reached.insert(save.written);
    }
    return reached.contains(current);
}

}  // namespace app::projects
