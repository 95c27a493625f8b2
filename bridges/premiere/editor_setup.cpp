/*
 * Maps a target name to launch attempts and turns the launcher's outcome into success or a
 * message. Editors are tried from an ordered list of candidates, while the panel installer is
 * looked for on disk first and then opened as a file.
 */
#include "bridges/premiere/editor_setup.hpp"

#include <sys/stat.h>

#include "bridges/premiere/assets.hpp"

namespace premiere {

namespace {

constexpr const char* kCannotOpenText = "Could not open the installer or editor.";
constexpr const char* kEditorFailedText =
    "The editor could not be opened. Install it or open it from Applications, then return here.";

// `stat` follows links, so a link to a regular file counts; a folder, a missing path and an
// unreachable one do not.
bool names_regular_file(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Starts the first of `targets` that starts; the launcher's own failure ends the search.
base::Result<void> start_editor(EditorLauncher& launcher, std::initializer_list<LaunchTarget> targets) {
    // Iterating by reference matters, because the address comparison below would not recognise the
    // first target in a copy. If the first target fails and the second starts, the result is
    // success.
    for (const LaunchTarget& target : targets) {
        switch (launcher.start(target)) {
            case EditorLauncher::Outcome::Started: return {};
            case EditorLauncher::Outcome::Unavailable:
                // Only the first attempt can report that nothing could be run at all.
                if (&target == targets.begin()) return base::error(kCannotOpenText);
                // An earlier target was already tried and failed, so the message about the editor
                // fits better than the general one.
                return base::error(kEditorFailedText);
            case EditorLauncher::Outcome::Failed: break;
        }
    }
    return base::error(kEditorFailedText);
}

}  // namespace

base::Result<void> open_editor_setup(const base::AppHandle& app, EditorLauncher& launcher, const std::string& target) {
    if (target == "premiere") {
        // The current release first, then any other.
        return start_editor(launcher, {{"com.adobe.PremierePro.26.desktop", std::nullopt},
                                       {"com.adobe.PremierePro.desktop", std::nullopt}});
    }
    if (target == "final-cut") return start_editor(launcher, {{"com.apple.FinalCut.desktop", std::nullopt}});
    if (target == "davinci-resolve") {
        return start_editor(launcher, {{"com.blackmagicdesign.resolve.desktop", "/opt/resolve/bin/resolve"}});
    }
    // Unknown names leave here, before the resource folder is looked up.
    if (target != "premiere-installer") return base::error("Unknown editing platform.");

    const auto installer = OV_TRY(app.resource_folder()) / "premiere" / installer_file_name();
    // Checked before launching, so a missing file leads to the advice to reinstall and not to the
    // Creative Cloud message.
    if (!names_regular_file(installer)) return base::error("The bundled panel installer is missing. Reinstall Orvane.");
    switch (launcher.open_file(installer)) {
        case EditorLauncher::Outcome::Started: return {};
        case EditorLauncher::Outcome::Unavailable: return base::error(kCannotOpenText);
        case EditorLauncher::Outcome::Failed: break;
    }
    // The file name comes from the function that also built the path, so the user is told the
    // exact name on disk.
    return base::error("Creative Cloud did not open. In Orvane, open ‘Having trouble installing the plugin?’, click "
                       "‘Show plugin installer’, then double-click " +
                       installer_file_name() + " and click Install in Creative Cloud.");
}

}  // namespace premiere
