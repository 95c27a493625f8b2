#pragma once
// Starting an editor or the panel installer from the editor setup. The desktop does the
// starting (desktop entries, default handlers) behind `EditorLauncher`, so this target needs
// nothing beyond base; the application supplies the desktop's implementation.

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace premiere {

/** One application to start: a desktop entry, else an executable. */
struct LaunchTarget {
    std::string desktop_id;                         // e.g. "com.adobe.PremierePro.26.desktop"
    std::optional<std::filesystem::path> program;  // tried when no entry has that id
};

class EditorLauncher {
public:
    enum class Outcome {
        Started,
        Failed,       // not installed, or it would not start
        Unavailable,  // the desktop's launcher itself cannot be used
    };
    virtual ~EditorLauncher() = default;
    virtual Outcome start(const LaunchTarget& target) = 0;
    /** Opens a file with its default handler. */
    virtual Outcome open_file(const std::filesystem::path& file) = 0;
};

/** Starts "premiere", "final-cut", "davinci-resolve" or "premiere-installer". */
base::Result<void> open_editor_setup(const base::AppHandle& app, EditorLauncher& launcher, const std::string& target);

}  // namespace premiere
