#pragma once
// Opening a name inside a folder without ever leaving it: a step "..", or a symbolic link
// whose resolution leads out of the folder, is refused, whatever the name looks like.

#include <filesystem>
#include <string>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace base {

/**
 * Opens `name` (relative to `folder`) with `flags`. Links are followed as long as what they
 * lead to lies inside `folder`; an absolute link back into the folder counts as inside.
 * Errors: kind Outside for a name that leads out of the folder, else kind Open with the
 * operating-system error text.
 */
Result<UniqueFd> open_inside(const std::filesystem::path& folder, const std::string& name, int flags);

}  // namespace base
