/*
 * Checks reading and storing of the list against real files, each time in a temporary folder that
 * a fake app handle is built on. The first test puts a file or a link in place by hand and
 * compares what a read answers. The second goes through the store function alone, then checks that
 * refused texts leave the earlier list and its permissions as they were.
 */
#include "app/projects/recent_list.hpp"

#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/projects/project_test_support.hpp"
#include "tests/support/fake_app_handle.hpp"

namespace app::projects {
namespace {

struct RecentListCase {
    const char* name;
    // What is in the file before the list is read; none when there is no file.
    std::optional<std::string> on_disk;
    // When set, `on_disk` is written to another file and the list's own path becomes a link to it.
    bool link_instead = false;
    std::optional<std::string> reads;
    bool read_fails = false;
};

TEST(RecentList, ReadsTheLastListStoredAndNothingElse) {
    const std::string list = R"([{"name":"Harbour","path":"/projects/Harbour","openedAt":"2026-12-01T10:00:00Z"}])";
    const RecentListCase cases[] = {
        {"never stored", std::nullopt, false, std::nullopt},
        {"a stored list, as it was stored", list, false, list},
        {"a file cut short", list.substr(0, 20), false, std::nullopt},
        {"an object instead of a list", R"({"entries":[]})", false, std::nullopt},
        {"a link put in its place", list, true, std::nullopt, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so no file from an earlier row is found by the next.
        TempFolder temp;
        testing_support::FakeAppHandle app{temp.path()};
        const fs::path file = recent_list_file(app).value();
        if (row.on_disk) {
            fs::create_directories(file.parent_path());
            const fs::path target = row.link_instead ? temp / "elsewhere.json" : file;
            write_file(target, *row.on_disk);
            if (row.link_instead) fs::create_symlink(target, file);
        }
        auto read = read_recent_list(app);
        // The read's error is printed only if there is one, as a successful result has none to ask
        // for.
        ASSERT_EQ(read.has_value(), !row.read_fails) << (read ? "" : read.error());
        if (read) {
            // Both sides are optional, so a row without `reads` demands that no list is answered,
            // not an empty one.
            EXPECT_EQ(*read, row.reads);
        }
    }
}

TEST(RecentList, StoresAListWholeAndRefusesAnythingElse) {
    TempFolder temp;
    testing_support::FakeAppHandle app{temp.path()};
    ASSERT_TRUE(store_recent_list(app, "[]"));
    const std::string list = R"([{"name":"Orchard","path":"/p/Orchard","openedAt":"x"}])";
    ASSERT_TRUE(store_recent_list(app, list));
    EXPECT_EQ(read_recent_list(app).value(), list);

    // A list too long to read back is refused as well: a writer never writes what its reader refuses.
    const std::string refusals[] = {"{}", "not json", "[" + std::string(kMaxRecentListBytes, ' ') + "]"};
    // The last text is valid JSON, a list of nothing but spaces. With its two brackets it has
    // 4194306 bytes, two over the limit, so only the size check can refuse it.
    for (const std::string& refused : refusals) {
        auto stored = store_recent_list(app, refused);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), "Could not store the list of projects: it is not a list of projects.");
    }
    // The list stored last is still there, and private to the user.
    EXPECT_EQ(read_recent_list(app).value(), list);
    EXPECT_EQ(fs::status(recent_list_file(app).value()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace app::projects
