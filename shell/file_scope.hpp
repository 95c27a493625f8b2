#pragma once
// The text-file scope: which paths the page may read and write as text during this run.
// It starts empty; files the user picks or drops and the files directly inside a folder the
// user picks join it until the process ends. Everything else is refused.

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "base/result.hpp"

namespace shell {

/** The absolute, lexically normalised form of a path from the page; refuses relative paths and NUL. */
base::Result<std::filesystem::path> normalise_page_path(std::string_view path);

class FileScope {
public:
    /** A picked, saved or dropped file. */
    void allow_file(const std::filesystem::path& path);
    /** A picked folder: the files directly inside it, not those of its sub-folders. */
    void allow_folder_children(const std::filesystem::path& folder);

    /** The normalised path when the scope holds it, else the refusal text. */
    base::Result<std::filesystem::path> check(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> files_;
    std::set<std::filesystem::path> folders_;
};

}  // namespace shell
