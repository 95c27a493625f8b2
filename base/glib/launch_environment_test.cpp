/*
 * Launches a real shell through the launch context and checks that it sees the user's variables
 * but not those this process set for itself, then checks the next run's environment the same way.
 * One variable is given beforehand and another cleared, so set_own_variable both declines and
 * succeeds before either environment is built.
 */
#include "base/glib/launch_environment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_folder.hpp"

namespace base::glib {
namespace {

namespace fs = std::filesystem;

// The environment a program launched through `context` was given, as `env` prints it.
std::string launched_environment(GAppLaunchContext* context, const fs::path& folder) {
    const fs::path written = folder / "environment";
    // The rename comes after env has finished, so the wait below, which only tests that the final
    // name exists, cannot find a half-written file.
    const std::string command = "/bin/sh -c 'env > \"" + written.string() + ".part\" && mv \"" + written.string() +
                                ".part\" \"" + written.string() + "\"'";
    GObjectPtr<GAppInfo> program(g_app_info_create_from_commandline(command.c_str(), nullptr, G_APP_INFO_CREATE_NONE, nullptr));
    if (program == nullptr || !g_app_info_launch(program.get(), nullptr, context, nullptr)) return "(not launched)";
    // Launching does not wait for the program to end; this polls up to 200 times 25 ms, about 5
    // seconds.
    for (int waited = 0; waited < 200 && !fs::exists(written); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return testing_support::read_file(written);
}

bool lists(const std::string& environment, const std::string& line) {
    // The added newlines force a whole-line match: "A=1" is found in neither "BA=1" nor "A=12".
    return ("\n" + environment).find("\n" + line + "\n") != std::string::npos;
}

TEST(LaunchEnvironment, ProgramsOrvaneOpensAndItsNextRunGetTheEnvironmentItWasStartedWith) {
    ASSERT_EQ(::setenv("ORVANE_TEST_GIVEN", "the user's", 1), 0);
    ::unsetenv("ORVANE_TEST_OWN");

    // What the user set wins; what Orvane sets holds for this process.
    EXPECT_FALSE(set_own_variable("ORVANE_TEST_GIVEN", "ours"));
    EXPECT_TRUE(set_own_variable("ORVANE_TEST_OWN", "ours"));
    EXPECT_STREQ(std::getenv("ORVANE_TEST_GIVEN"), "the user's");
    EXPECT_STREQ(std::getenv("ORVANE_TEST_OWN"), "ours");

    testing_support::TempFolder folder;
    const std::string launched = launched_environment(launch_context_for_others().get(), folder.path());
    EXPECT_TRUE(lists(launched, "ORVANE_TEST_GIVEN=the user's")) << launched;
    // Searched without a value, so the variable's presence fails the test whatever it holds.
    EXPECT_EQ(launched.find("ORVANE_TEST_OWN="), std::string::npos) << launched;
    EXPECT_TRUE(lists(launched, std::string("PATH=") + std::getenv("PATH"))) << launched;

    gchar** next_run = environment_for_others();
    EXPECT_STREQ(g_environ_getenv(next_run, "ORVANE_TEST_GIVEN"), "the user's");
    EXPECT_EQ(g_environ_getenv(next_run, "ORVANE_TEST_OWN"), nullptr);
    EXPECT_STREQ(g_environ_getenv(next_run, "PATH"), std::getenv("PATH"));
    g_strfreev(next_run);
}

}  // namespace
}  // namespace base::glib
