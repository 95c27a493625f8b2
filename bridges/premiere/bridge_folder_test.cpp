/*
 * Exercises the folder lookup on real folders, with a new fixture for each table case so that
 * records and modes do not carry over. The folder cases pair a step that prepares the disk with
 * the folder or reason expected from `root` or `resolve_root`. The remaining tests cover the modes
 * of created folders, the error when the default folder cannot be opened, and the identifier rule
 * at its bounds.
 */
#include "bridges/premiere/bridge_folder.hpp"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "bridges/premiere/premiere_test_support.hpp"

namespace premiere {
namespace {

// Goes through `to_json`, so the record has the stored form and only the folder differs between
// cases.
std::string record_text(const std::string& folder) {
    return base::dump_compact(to_json(AutoPair{folder, std::string(64, 'c'), "0.1.10"}));
}

TEST(PremiereBridgeFolder, ThePairedFolderWhileItIsAFolderElseTheDefaultOneCreated) {
    struct Case {
        const char* name;
        // Prepares the root and returns the bridge folder expected.
        std::function<fs::path(PremiereFixture&)> arrange;
    };
    const Case cases[] = {
        {"no record", [](PremiereFixture& f) { return f.default_bridge(); }},
        {"a record naming a folder",
         [](PremiereFixture& f) {
             // Needs a umask that withholds group and other write: 0777 under 022 becomes 0755,
             // which the check accepts.
             fs::create_directories(f.temp / "panel" / "OrvaneExchange");
             write_file(f.record_path(), record_text((f.temp / "panel" / "OrvaneExchange").string()));
             return f.temp / "panel" / "OrvaneExchange";
         }},
        {"a record whose folder was deleted",
         [](PremiereFixture& f) {
             // The folder is never made, so opening it fails and the lookup moves on.
             write_file(f.record_path(), record_text((f.temp / "gone").string()));
             return f.default_bridge();
         }},
        {"a record whose folder is now a file",
         [](PremiereFixture& f) {
             // A plain file fails to open as a folder and is no link, so it is passed over without
             // a reason.
             write_file(f.temp / "file", "x");
             write_file(f.record_path(), record_text((f.temp / "file").string()));
             return f.default_bridge();
         }},
        {"an empty record file",
         [](PremiereFixture& f) {
             write_file(f.record_path(), "");
             return f.default_bridge();
         }},
        {"a record that lacks a member",
         [](PremiereFixture& f) {
             // The folder exists, so only the absent `panel_build` can cause the fallback.
             fs::create_directories(f.temp / "panel");
             write_file(f.record_path(), Json{{"folder", (f.temp / "panel").string()}, {"credential", "c"}}.dump());
             return f.default_bridge();
         }},
        {"a record that names a member twice",
         [](PremiereFixture& f) {
             fs::create_directories(f.temp / "panel");
             // Written as raw text because a JSON object built in code would keep one `folder`.
             // Both values name existing folders, so accepting either one would show as a wrong
             // result.
             write_file(f.record_path(), R"({"credential":"c","folder":")" + (f.temp / "panel").string() +
                                             R"(","panel_build":"0.1.10","folder":"/"})");
             return f.default_bridge();
         }},
        {"a record whose member is not a text",
         [](PremiereFixture& f) {
             fs::create_directories(f.temp / "panel");
             // The number stands in `credential` while the folder is good, which shows that one
             // member of the wrong type rejects the whole record.
             write_file(f.record_path(),
                        Json{{"credential", 1}, {"folder", (f.temp / "panel").string()}, {"panel_build", "0.1.10"}}.dump());
             return f.default_bridge();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        const fs::path expected = c.arrange(fixture);
        // Taken before the lookup, so a lookup that rewrote or removed a bad record would fail the
        // case.
        const std::string record_before = read_file(fixture.record_path());
        auto folder = root(fixture.app);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, expected);
        // For the fallback cases this shows that the lookup itself created the default folder.
        EXPECT_TRUE(fs::is_directory(*folder));
        EXPECT_EQ(read_file(fixture.record_path()), record_before) << "the record stays as it was";
    }
}

TEST(PremiereBridgeFolder, APairedFolderThatOthersCouldChangeIsPassedOverAndTheReasonGiven) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> arrange;  // the paired folder, made private first
        std::string reason;
    };
    // An empty reason also means that the paired folder is expected; any other reason means the
    // default one.
    const Case cases[] = {
        {"private to this user", [](const fs::path&) {}, ""},
        {"writable by all", [](const fs::path& folder) { ::chmod(folder.c_str(), 0777); },
         "The paired exchange folder is not used: other users can change it."},
        {"writable by its group", [](const fs::path& folder) { ::chmod(folder.c_str(), 0770); },
         "The paired exchange folder is not used: other users can change it."},
        {"a link to a private folder put in its place",
         [](const fs::path& folder) {
             // The link's target exists, so following it would open a folder; the expected text
             // shows that the link itself was refused.
             fs::create_directories(folder.parent_path() / "elsewhere");
             // A link cannot be created over an existing entry, so the folder has to go first.
             fs::remove(folder);
             fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         },
         "The paired exchange folder is not used: it has become a symbolic link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        const fs::path paired = fixture.temp / "panel" / "OrvaneExchange";
        // The mode is set outright after creation, so the umask does not decide the outcome of any
        // case.
        fs::create_directories(paired);
        ::chmod(paired.c_str(), 0700);
        write_file(fixture.record_path(), record_text(paired.string()));
        // Runs after the record is written, as a change made to the folder after pairing would.
        c.arrange(paired);
        auto found = resolve_root(fixture.app);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->path, c.reason.empty() ? paired : fixture.default_bridge());
        EXPECT_EQ(found->passed_over, c.reason);
    }
}

TEST(PremiereBridgeFolder, TheLocalDataFolderAndTheDefaultFolderAreOnlyForThisUser) {
    PremiereFixture fixture;
    // This one call creates both folders whose modes are read below.
    ASSERT_TRUE(root(fixture.app));
    for (const fs::path& folder : {fixture.data_folder(), fixture.default_bridge()}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
}

TEST(PremiereBridgeFolder, AFileInThePlaceOfTheDefaultFolderIsTheSystemsError) {
    PremiereFixture fixture;
    // The file occupies the name, so the folder can be neither created nor opened.
    write_file(fixture.default_bridge(), "not a folder");
    auto folder = root(fixture.app);
    ASSERT_FALSE(folder);
    // Error 20 is ENOTDIR on Linux; the text must pass through every layer unchanged.
    EXPECT_EQ(folder.error(), "Not a directory (os error 20)");
}

TEST(PremiereJobIds, AsciiLettersDigitsAndDashesOfEightToEightyCharacters) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The valid lengths are 8, 80 and 70, and the bounds are missed by one at 7 and 81. The
    // accented case is 9 bytes long, so only the alphabet rejects it.
    const Case cases[] = {
        {"Ab-12345", true},          {std::string(80, 'a'), true}, {"story-" + std::string(64, 'f'), true},
        {"Ab-1234", false},          {std::string(81, 'a'), false}, {"Ab_12345", false},
        {"Ab.12345", false},         {"Ab-1234\xC3\xA9", false},    {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_job_id(c.id), c.valid);
    }
}

}  // namespace
}  // namespace premiere
