/*
 * Checks which desktop entries or files `open_editor_setup` asks the launcher for, in what order,
 * and which error text it returns, without starting a real application. One table drives the test:
 * each row sets the launcher's answers, whether the installer package exists, the expected
 * requests and the expected error. A row gets its own fixture and launcher, so neither files nor
 * recorded requests carry over to the next.
 */
#include "bridges/premiere/editor_setup.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "bridges/premiere/assets.hpp"
#include "bridges/premiere/premiere_test_support.hpp"

namespace premiere {
namespace {

using Outcome = EditorLauncher::Outcome;

// Answers each desktop id (or the file) with a set outcome, Failed when none is set, and
// records what it was asked to start.
class ScriptedLauncher final : public EditorLauncher {
public:
    // Keyed by desktop id, except that `open_file` looks up the fixed key "file" whatever the file
    // is called.
    std::map<std::string, Outcome> outcomes;
    // In call order. A file is recorded by its name alone, which keeps the fixture's temporary
    // path out of the comparison.
    std::vector<std::string> asked;

    Outcome start(const LaunchTarget& target) override {
        asked.push_back(target.desktop_id);
        // Looked up with find because operator[] would insert a zero value for an unknown id, and
        // zero is Started, the first enumerator.
        auto found = outcomes.find(target.desktop_id);
        return found == outcomes.end() ? Outcome::Failed : found->second;
    }
    Outcome open_file(const fs::path& file) override {
        asked.push_back(file.filename().string());
        auto found = outcomes.find("file");
        return found == outcomes.end() ? Outcome::Failed : found->second;
    }
};

const char* const kEditorFailed =
    "The editor could not be opened. Install it or open it from Applications, then return here.";

// The Premiere rows fix the fallback rule: Failed for the newer id leads to a second request for
// the older one, while Unavailable ends the attempt after the first.
TEST(PremiereEditorSetup, StartsEachTargetOrGivesItsText) {
    struct Case {
        const char* name;
        std::string target;
        std::map<std::string, Outcome> outcomes;
        bool installer_present;
        std::vector<std::string> asked;
        const char* error;  // null: success
    };
    // The file put in place and the name expected in `asked` both come from this call; the error
    // text in the last row spells its file name out instead.
    const std::string installer = installer_file_name();
    const Case cases[] = {
        {"current Premiere", "premiere", {{"com.adobe.PremierePro.26.desktop", Outcome::Started}}, false,
         {"com.adobe.PremierePro.26.desktop"}, nullptr},
        {"only an older Premiere", "premiere", {{"com.adobe.PremierePro.desktop", Outcome::Started}}, false,
         {"com.adobe.PremierePro.26.desktop", "com.adobe.PremierePro.desktop"}, nullptr},
        {"no Premiere at all (as on Linux)", "premiere", {}, false,
         {"com.adobe.PremierePro.26.desktop", "com.adobe.PremierePro.desktop"}, kEditorFailed},
        {"the launcher cannot run", "premiere", {{"com.adobe.PremierePro.26.desktop", Outcome::Unavailable}}, false,
         {"com.adobe.PremierePro.26.desktop"}, "Could not open the installer or editor."},
        {"Final Cut Pro", "final-cut", {}, false, {"com.apple.FinalCut.desktop"}, kEditorFailed},
        {"DaVinci Resolve", "davinci-resolve", {{"com.blackmagicdesign.resolve.desktop", Outcome::Started}}, false,
         {"com.blackmagicdesign.resolve.desktop"}, nullptr},
        {"a capital P", "Premiere", {}, false, {}, "Unknown editing platform."},
        {"the installer is not in the resources", "premiere-installer", {}, false, {},
         "The bundled panel installer is missing. Reinstall Orvane."},
        {"the installer opens", "premiere-installer", {{"file", Outcome::Started}}, true, {installer}, nullptr},
        {"Creative Cloud does not open it", "premiere-installer", {}, true, {installer},
         "Creative Cloud did not open. In Orvane, open ‘Having trouble installing the plugin?’, click ‘Show plugin "
         "installer’, then double-click Orvane-Premiere-0.1.10.ccx and click Install in Creative Cloud."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        // Written before the call, since the rows differ in whether the package is found in the
        // resources.
        if (c.installer_present) write_file(fixture.temp / "resources" / "premiere" / installer, "package");
        ScriptedLauncher launcher;
        launcher.outcomes = c.outcomes;
        auto opened = open_editor_setup(fixture.app, launcher, c.target);
        if (c.error == nullptr) {
            EXPECT_TRUE(opened) << opened.error();
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), c.error);
        }
        // Compared for failures as well as successes: an empty list shows that the target was
        // refused before the launcher was asked for anything.
        EXPECT_EQ(launcher.asked, c.asked);
    }
}

}  // namespace
}  // namespace premiere
