/*
 * Answers whether a path lies within what was granted, by comparing normalised text. Grants and
 * checks share one normalisation, so different spellings of a path meet as the same set entry.
 */
#include "shell/file_scope.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// "/a/b/" and "/a/b" name the same entry; lexically_normal keeps the trailing separator.
fs::path without_trailing_separator(fs::path path) {
    // The size test keeps "/" from becoming empty.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

}  // namespace

base::Result<fs::path> normalise_page_path(std::string_view path) {
    // C file calls stop at a NUL, so the path opened would differ from the one checked.
    if (path.empty() || path.find('\0') != std::string_view::npos) return base::error("That path is not valid.");
    const fs::path given{std::string(path)};
    if (!given.is_absolute()) return base::error("That path is not absolute: " + std::string(path));
    return without_trailing_separator(given.lexically_normal());
}

void FileScope::allow_file(const fs::path& path) {
    auto normal = normalise_page_path(path.native());
    if (!normal) return;
    std::lock_guard lock(mutex_);
    files_.insert(*normal);
}

void FileScope::allow_folder_children(const fs::path& folder) {
    auto normal = normalise_page_path(folder.native());
    if (!normal) return;
    std::lock_guard lock(mutex_);
    folders_.insert(*normal);
}

base::Result<fs::path> FileScope::check(std::string_view path) const {
    fs::path normal = OV_TRY(normalise_page_path(path));
    std::lock_guard lock(mutex_);
    if (files_.count(normal) != 0) return normal;
    // "/" is its own parent, hence the root test. "/a/b/c" passes if "/a/b" was granted, but not
    // if only "/a" was.
    if (normal.has_parent_path() && normal != normal.root_path() && folders_.count(normal.parent_path()) != 0) {
        return normal;
    }
    return base::error("Orvane has no access to " + normal.native() +
                       ". Choose the file in a dialog or drop it onto the window first.");
}

}  // namespace shell
