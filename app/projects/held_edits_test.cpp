#include "app/projects/held_edits.hpp"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/projects/project_folders.hpp"
#include "app/projects/project_test_support.hpp"
#include "base/crypto/sha256.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"

namespace app::projects {
namespace {

using base::Json;
using testing_support::error_of;
using testing_support::value_of;

// The page's side of holding: the project and held-edit commands through the dispatcher,
// over the states the setup step registers, and the ending that writes what is held.
struct Page {
    TempFolder temp;
    testing_support::FakeAppHandle app{temp.path()};
    std::shared_ptr<RegisteredStates> states = std::make_shared<RegisteredStates>();
    std::unique_ptr<Dispatcher> dispatcher;

    Page() {
        CommandTable table;
        add_project_commands(table);
        add_held_edit_commands(table);
        dispatcher = std::make_unique<Dispatcher>(std::move(table), app, TaskStarter{}, states);
    }
    base::Result<Json> call(const std::string& name, const Json& arguments) {
        std::optional<base::Result<Json>> answer;
        base::Responder responder([&](base::Result<Json> given) { answer = std::move(given); });
        EXPECT_TRUE(dispatcher->dispatch_command(name, arguments, responder));
        return answer.value();
    }
    fs::path project(const std::string& name) {
        const fs::path folder = temp / name;
        fs::create_directories(folder);
        write_file(folder / "project.json", R"({"on":"disk"})");
        write_file(folder / "transcript.srt", "disk transcript");
        return folder;
    }
    base::Result<Json> hold(const fs::path& folder, const std::string& manifest,
                            std::optional<std::string> stored_digest = std::nullopt) {
        Json arguments{{"folder", folder.string()}, {"projectName", "Harbour"}, {"manifestJson", manifest},
                       {"srtText", "held transcript"}};
        if (stored_digest) arguments["storedDigest"] = *stored_digest;
        return call("hold_project_edit", arguments);
    }
    base::Result<Json> save(const fs::path& folder, const std::string& manifest) {
        return call("save_project", {{"existingFolder", folder.string()}, {"projectName", "Harbour"},
                                     {"manifestJson", manifest}, {"srtText", "saved transcript"}});
    }
    void end() { states->held_edits.write_all(app, &states->project_writes); }
};

// Only a save that comes after the hand-over and succeeds has written the held document;
// whatever else is held is written when Orvane ends, once.
TEST(HeldEdits, AnEndingWritesWhatNoLaterSaveHasWritten) {
    struct Case {
        const char* name;
        bool save_first;
        bool save_after;
        std::string manifest_after;
        std::string transcript_after;
    };
    const Case cases[] = {
        {"held only", false, false, R"({"held":2})", "held transcript"},
        {"held, then saved", false, true, R"({"saved":3})", "saved transcript"},
        {"saved, then held", true, false, R"({"held":2})", "held transcript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const fs::path folder = page.project("Harbour");
        if (c.save_first) {
            ASSERT_TRUE(page.save(folder, R"({"saved":1})").has_value());
        }
        ASSERT_TRUE(page.hold(folder, R"({"held":2})").has_value());
        if (c.save_after) {
            ASSERT_TRUE(page.save(folder, R"({"saved":3})").has_value());
        }
        page.end();
        EXPECT_EQ(read_file(folder / "project.json"), c.manifest_after);
        EXPECT_EQ(read_file(folder / "transcript.srt"), c.transcript_after);
        // Written once: a second ending finds nothing held.
        write_file(folder / "project.json", "changed since");
        page.end();
        EXPECT_EQ(read_file(folder / "project.json"), "changed since");
        EXPECT_TRUE(value_of(page.call("rescued_project_edit", {{"folder", folder.string()}})).is_null());
    }
}

// A folder that no longer takes the document (moved away while open) fails the page's save,
// which keeps it held; the ending keeps a private rescue copy that the page can read back
// and discard, while the other project is written as usual.
TEST(HeldEdits, WhatTheProjectCannotTakeIsKeptAsARescueCopy) {
    Page page;
    const fs::path moved = page.project("Moved");
    const fs::path harbour = page.project("Harbour");
    ASSERT_TRUE(page.hold(moved, R"({"typed":"Open on the tide."})").has_value());
    ASSERT_TRUE(page.hold(harbour, R"({"held":1})").has_value());
    fs::rename(moved, page.temp / "Moved elsewhere");
    EXPECT_FALSE(page.save(moved, R"({"typed":"Open on the tide."})").has_value());
    page.end();

    EXPECT_EQ(read_file(harbour / "project.json"), R"({"held":1})");
    EXPECT_FALSE(fs::exists(moved));
    const fs::path kept = page.temp / "data" / "com.velquist" / "Kept edits";
    struct stat folder_status {};
    ASSERT_EQ(::stat(kept.c_str(), &folder_status), 0);
    EXPECT_EQ(folder_status.st_mode & 0777, 0700u);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kept)) {
        ++files;
        struct stat file_status {};
        ASSERT_EQ(::stat(entry.path().c_str(), &file_status), 0);
        EXPECT_EQ(file_status.st_mode & 0777, 0600u) << entry.path();
    }
    EXPECT_EQ(files, 1u);

    const auto rescued = page.call("rescued_project_edit", {{"folder", moved.string()}});
    ASSERT_TRUE(rescued.has_value()) << error_of(rescued);
    EXPECT_EQ(value_of(rescued).at("manifestJson"), R"({"typed":"Open on the tide."})");
    EXPECT_EQ(value_of(rescued).at("srtText"), "held transcript");
    EXPECT_EQ(value_of(rescued).at("reason"), moved_folder_text(moved.string()));
    EXPECT_EQ(value_of(rescued).at("keptAt").get<std::string>().size(), std::string("2026-01-01T00:00:00Z").size());
    EXPECT_TRUE(value_of(page.call("rescued_project_edit", {{"folder", harbour.string()}})).is_null());

    ASSERT_TRUE(page.call("discard_rescued_project_edit", {{"folder", moved.string()}}).has_value());
    EXPECT_TRUE(value_of(page.call("rescued_project_edit", {{"folder", moved.string()}})).is_null());
    EXPECT_TRUE(page.call("discard_rescued_project_edit", {{"folder", moved.string()}}).has_value());
}

// A second writer (another Orvane, a synced copy) changed project.json after the held
// document was read: the ending does not save over it, and keeps the held one as a rescue
// copy; a project whose file is as it was read takes its document.
TEST(HeldEdits, AnEndingDoesNotSaveOverAnotherWritersProject) {
    Page page;
    const fs::path shared = page.project("Shared");
    const fs::path harbour = page.project("Harbour");
    const std::string as_read = base::sha256_hex(R"({"on":"disk"})");
    ASSERT_TRUE(page.hold(shared, R"({"typed":"mine"})", as_read).has_value());
    ASSERT_TRUE(page.hold(harbour, R"({"typed":"kept"})", as_read).has_value());
    write_file(shared / "project.json", R"({"typed":"theirs"})");
    page.end();

    EXPECT_EQ(read_file(shared / "project.json"), R"({"typed":"theirs"})");
    EXPECT_EQ(read_file(harbour / "project.json"), R"({"typed":"kept"})");
    const auto rescued = page.call("rescued_project_edit", {{"folder", shared.string()}});
    ASSERT_TRUE(rescued.has_value()) << error_of(rescued);
    ASSERT_FALSE(value_of(rescued).is_null());
    EXPECT_EQ(value_of(rescued).at("manifestJson"), R"({"typed":"mine"})");
    EXPECT_EQ(value_of(rescued).at("reason"), changed_outside_text(shared.string()));
}

// A rescue copy is offered only whole and only for its own folder: a file cut short, one
// missing a member, or one kept for another folder under this folder's name is refused,
// never shown as this project's changes.
TEST(HeldEdits, ADamagedRescueCopyIsRefused) {
    Page page;
    const fs::path folder = page.project("Harbour");
    const fs::path file =
        page.temp / "data" / "com.velquist" / "Kept edits" / (base::sha256_hex(folder.string()) + ".json");
    const Json whole{{"folder", folder.string()}, {"projectName", "Harbour"}, {"manifestJson", "{}"},
                     {"srtText", ""},             {"keptAt", "2026-01-01T00:00:00Z"}, {"reason", "full"}};
    Json missing_reason = whole;
    missing_reason.erase("reason");
    Json other_folder = whole;
    other_folder["folder"] = (page.temp / "Elsewhere").string();
    Json number_for_text = whole;
    number_for_text["srtText"] = 7;
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"cut short", whole.dump().substr(0, 20)},
        {"not an object", "[]"},
        {"a member missing", missing_reason.dump()},
        {"a member of another type", number_for_text.dump()},
        {"kept for another folder", other_folder.dump()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file, c.content);
        EXPECT_EQ(error_of(page.call("rescued_project_edit", {{"folder", folder.string()}})),
                  "Could not read the kept changes: the file is damaged.");
    }
    write_file(file, whole.dump());
    const auto rescued = page.call("rescued_project_edit", {{"folder", folder.string()}});
    ASSERT_TRUE(rescued.has_value()) << error_of(rescued);
    EXPECT_EQ(value_of(rescued).at("reason"), "full");
}

}  // namespace
}  // namespace app::projects
