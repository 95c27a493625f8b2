// Moving project folders to the trash with GIO. GIO reads HOME and XDG_DATA_HOME once per
// process, so each test sets them before the first GIO call and checks that they took.

#include <gio/gio.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/projects/project_folders.hpp"
#include "app/projects/project_test_support.hpp"

namespace app::projects {
namespace {

// Points the home trash into `root`; false when GIO had already read other folders.
bool use_home_below(const fs::path& root) {
    // The folders sit where a real home has them, and they are created first so that both
    // variables name existing paths.
    const fs::path home = root / "home";
    const fs::path data = home / ".local" / "share";
    fs::create_directories(data);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // GLib keeps the answer of its first call, so a later test with another root gets the earlier
    // folder back, the comparison fails and the caller skips.
    return fs::path(g_get_user_data_dir()) == data;
}

TEST(DeleteProjectFiles, MovesTheWholeFolderIntoTheHomeTrash) {
    TempFolder temp;
    if (!use_home_below(temp.path())) GTEST_SKIP() << "GIO already read the user folders in this process";
    const fs::path trash = temp / "home" / ".local" / "share" / "Trash";
    // Quotes, spaces and a backslash would be altered or split by a shell; the folder must reach
    // the trash under exactly this name.
    const std::string name = "Garden \"talk\" \\ 'one'";
    const fs::path project = temp / "projects" / name;
    write_file(project / "project.json", "{}");
    write_file(project / "exports" / "story.wav", "wav");
    write_file(temp / "projects" / "neighbour" / "project.json", "{}");

    auto deleted = delete_project_files(project.string());
    ASSERT_TRUE(deleted) << deleted.error();

    EXPECT_FALSE(fs::exists(project));
    // A trash keeps the item itself below "files" and its description below "info", under the same
    // name plus ".trashinfo".
    EXPECT_EQ(read_file(trash / "files" / name / "project.json"), "{}");
    EXPECT_EQ(read_file(trash / "files" / name / "exports" / "story.wav"), "wav");
    const std::string info = read_file(trash / "info" / (name + ".trashinfo"));
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path="), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(temp / "projects" / "neighbour" / "project.json"));
}

TEST(DeleteProjectFiles, WithoutATrashOnTheMountNothingIsDeleted) {
    struct statfs mount {};
    // The project must lie on another mount than the home trash, or the move could succeed; f_type
    // is read only once statfs has filled the structure.
    if (statfs("/dev/shm", &mount) != 0 || mount.f_type != TMPFS_MAGIC || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable tmpfs at /dev/shm";
    }
    TempFolder temp;
    if (!use_home_below(temp.path())) GTEST_SKIP() << "GIO already read the user folders in this process";
    std::string pattern = "/dev/shm/orvane-trash-XXXXXX";
    // mkdtemp writes the chosen letters over the six X in place, so `pattern` is the real path
    // from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path project = fs::path(pattern) / "Garden talk";
    write_file(project / "project.json", "{}");

    auto deleted = delete_project_files(project.string());
    // The state is noted and the folder removed before the first assertion, because a failed
    // ASSERT leaves the test at once and TempFolder does not clean up /dev/shm.
    const bool still_there = fs::exists(project / "project.json");
    std::error_code ignored;
    fs::remove_all(pattern, ignored);

    ASSERT_FALSE(deleted);
    const std::string lead_in = "Could not move the project to Trash: ";
    EXPECT_EQ(deleted.error().substr(0, lead_in.size()), lead_in);
    EXPECT_GT(deleted.error().size(), lead_in.size());
    EXPECT_TRUE(still_there) << deleted.error();
    RecordProperty("no_trash_text", deleted.error());
}

TEST(DeleteProjectFiles, OnlyProjectFoldersAreMoved) {
    // No home is set up here: each of these paths is refused before GIO is asked for anything.
    TempFolder temp;
    fs::create_directories(temp / "plain");
    write_file(temp / "linked" / "real.json", "{}");
    // The link's target does not exist, so the folder lists a project.json with no file behind it.
    fs::create_symlink(temp / "linked" / "missing.json", temp / "linked" / "project.json");
    for (const fs::path& path : {temp / "plain", temp / "linked", temp / "missing"}) {
        SCOPED_TRACE(path.string());
        auto deleted = delete_project_files(path.string());
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error(), "This does not look like an Orvane project.");
    }
    EXPECT_TRUE(fs::exists(temp / "plain"));
}

}  // namespace
}  // namespace app::projects
