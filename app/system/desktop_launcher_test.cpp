#include "app/system/desktop_launcher.hpp"

#include <stdlib.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace app::system {
namespace {

namespace fs = std::filesystem;

bool appears_within_seconds(const fs::path& path, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A machine with only an older Premiere Pro: its desktop entry has the id without the
// release number. The first try fails and the second starts it.
TEST(DesktopLauncher, StartsThePremiereThatIsInstalled) {
    testing_support::TempFolder temp;
    const fs::path marker = temp / "started";
    testing_support::write_file(temp / "applications" / "com.adobe.PremierePro.desktop",
                                "[Desktop Entry]\nType=Application\nName=Premiere Pro\nExec=touch " + marker.string() +
                                    "\n");
    // GIO reads the desktop entries of XDG_DATA_HOME and XDG_DATA_DIRS once, at its first use
    // in the process; ctest runs every test in a process of its own.
    setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_DIRS", (temp / "none").c_str(), 1);

    testing_support::FakeAppHandle app(temp.path());
    DesktopLauncher launcher;
    auto opened = premiere::open_editor_setup(app, launcher, "premiere");
    EXPECT_TRUE(opened) << opened.error();
    EXPECT_TRUE(appears_within_seconds(marker, 10));

    auto missing = premiere::open_editor_setup(app, launcher, "final-cut");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "The editor could not be opened. Install it or open it from Applications, then return here.");
}

}  // namespace
}  // namespace app::system
