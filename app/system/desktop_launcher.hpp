#pragma once
// Starting editors and opening files through the desktop: desktop entries (GDesktopAppInfo)
// and the default handler of a file. Neither waits for what it starts.

#include "bridges/premiere/editor_setup.hpp"

namespace app::system {

class DesktopLauncher final : public premiere::EditorLauncher {
public:
    Outcome start(const premiere::LaunchTarget& target) override;
    Outcome open_file(const std::filesystem::path& file) override;
};

}  // namespace app::system
