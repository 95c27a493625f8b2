#include "app/projects/held_edits.hpp"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/projects/page_calls_test_support.hpp"
#include "app/projects/project_folders.hpp"
#include "base/crypto/sha256.hpp"

namespace app::projects {
namespace {

using base::Json;
using testing_support::error_of;
using testing_support::value_of;

// A page of its own for each case, in a fresh temporary folder.
using Page = PageCalls;

// What the page did after handing a document over, and so whether the ending still writes it.
enum class After {
    Nothing,
    SaveOfItsRevision,     // the page's save of the same document
    SaveOfALaterRevision,  // a save that began after a newer change
    SaveOfAnOlderRevision,  // a save that began before the document was handed over
    SaveWithoutARevision,  // a stored project's work result, a rename from the list
    Release,               // the user chose to lose it
    ReleaseOfItsRevision,  // the same, for the revision the page asked about
    ReleaseOfAnOlderRevision,  // a later hand-over came after the page asked
};

// A save writes what is held only when it carries that revision or a later one; a save of
// another document (a work result, a rename) or of an older one leaves it held, and the
// ending writes it, once. A released document is never written.
TEST(HeldEdits, AnEndingWritesWhatNoLaterSaveOfItHasWritten) {
    struct Case {
        const char* name;
        After after;
        std::string manifest_after;
        std::string transcript_after;
    };
    const Case cases[] = {
        {"held only", After::Nothing, R"({"held":5})", "held transcript"},
        {"saved with its revision", After::SaveOfItsRevision, R"({"saved":true})", "saved transcript"},
        {"saved with a later revision", After::SaveOfALaterRevision, R"({"saved":true})", "saved transcript"},
        {"an older save does not release a newer hold", After::SaveOfAnOlderRevision, R"({"held":5})",
         "held transcript"},
        {"a stored write does not release it", After::SaveWithoutARevision, R"({"held":5})", "held transcript"},
        {"released", After::Release, R"({"on":"disk"})", "disk transcript"},
        {"released up to its revision", After::ReleaseOfItsRevision, R"({"on":"disk"})", "disk transcript"},
        {"a release up to an older revision keeps a newer hold", After::ReleaseOfAnOlderRevision, R"({"held":5})",
         "held transcript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const fs::path folder = page.project("Harbour");
        ASSERT_TRUE(page.hold(folder, R"({"held":5})", 5).has_value());
        switch (c.after) {
            case After::Nothing: break;
            case After::SaveOfItsRevision: ASSERT_TRUE(page.save(folder, R"({"saved":true})", 5).has_value()); break;
            case After::SaveOfALaterRevision: ASSERT_TRUE(page.save(folder, R"({"saved":true})", 7).has_value()); break;
            case After::SaveOfAnOlderRevision: ASSERT_TRUE(page.save(folder, R"({"saved":true})", 4).has_value()); break;
            case After::SaveWithoutARevision: ASSERT_TRUE(page.save(folder, R"({"saved":true})").has_value()); break;
            case After::Release:
                ASSERT_TRUE(page.call("release_project_edit", {{"folder", folder.string()}}).has_value());
                break;
            case After::ReleaseOfItsRevision:
                ASSERT_TRUE(
                    page.call("release_project_edit", {{"folder", folder.string()}, {"upToRevision", 5}}).has_value());
                break;
            case After::ReleaseOfAnOlderRevision:
                ASSERT_TRUE(
                    page.call("release_project_edit", {{"folder", folder.string()}, {"upToRevision", 4}}).has_value());
                break;
        }
        page.end();
        EXPECT_EQ(read_file(folder / "project.json"), c.manifest_after);
        EXPECT_EQ(read_file(folder / "transcript.srt"), c.transcript_after);
        // Written once: a second ending finds nothing held.
        write_file(folder / "project.json", "changed since");
        page.end();
        EXPECT_EQ(read_file(folder / "project.json"), "changed since");
        EXPECT_TRUE(page.rescued(folder).is_null());
    }
}

// A hand-over may leave the transcript out (a keystroke need not send 100,000 cues again):
// the last one handed over for that folder is written, also after a release; with none
// handed over, the transcript on disk stays as it is. Bounded: what a save would refuse,
// and a 65th folder, are refused, and what was held stays.
TEST(HeldEdits, AHandOverIsBoundedAndMayLeaveTheTranscriptOut) {
    Page page;
    page.states().held_edits = HeldEdits(HeldEditLimits{64, 1024});
    const fs::path harbour = page.project("Harbour");
    const fs::path other = page.project("Other");
    const fs::path last = page.project("Last");
    ASSERT_TRUE(page.hold(harbour, R"({"typed":1})", 1, "the transcript handed over").has_value());
    ASSERT_TRUE(page.call("release_project_edit", {{"folder", harbour.string()}}).has_value());
    ASSERT_TRUE(page.hold(harbour, R"({"typed":2})", 2, std::nullopt).has_value());
    ASSERT_TRUE(page.hold(other, R"({"typed":"other"})", 3, std::nullopt).has_value());

    const std::string too_large(65, 'x');
    struct Case {
        const char* name;
        std::string manifest;
        std::string transcript;
        std::string error;
    };
    const Case cases[] = {
        {"a document over the save's limit", too_large, "t",
         "Could not save project details: the project is too large to save."},
        {"a transcript over the save's limit", "{}", too_large,
         "Could not save transcript: the transcript is too large to save."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(page.hold(harbour, c.manifest, 4, c.transcript)), c.error);
    }
    // Room for 62 more folders, then none; the folders already held still take new documents.
    for (int held = 2; held < 64; ++held) {
        ASSERT_TRUE(page.hold(page.root() / ("Folder " + std::to_string(held)), "{}", 5, "").has_value()) << held;
    }
    EXPECT_EQ(error_of(page.hold(last, "{}", 6, "")), "Too many projects have unsaved changes.");
    ASSERT_TRUE(page.hold(harbour, R"({"typed":3})", 7, std::nullopt).has_value());

    page.end();
    EXPECT_EQ(read_file(harbour / "project.json"), R"({"typed":3})");
    EXPECT_EQ(read_file(harbour / "transcript.srt"), "the transcript handed over");
    EXPECT_EQ(read_file(other / "project.json"), R"({"typed":"other"})");
    EXPECT_EQ(read_file(other / "transcript.srt"), "disk transcript");
    EXPECT_EQ(read_file(last / "project.json"), R"({"on":"disk"})");
    // The page that handed the transcripts over has ended: what a new page leaves out is
    // the transcript on disk, whatever the old page handed over.
    write_file(harbour / "transcript.srt", "changed on disk");
    ASSERT_TRUE(page.hold(harbour, R"({"typed":4})", 1, std::nullopt).has_value());
    page.end();
    EXPECT_EQ(read_file(harbour / "project.json"), R"({"typed":4})");
    EXPECT_EQ(read_file(harbour / "transcript.srt"), "changed on disk");
}

// A folder that no longer takes the document (moved away while open) fails the page's save,
// which keeps it held; the ending keeps a private rescue copy, with the digest its document
// came from, that the page can read back and discard, while the other project is written.
TEST(HeldEdits, WhatTheProjectCannotTakeIsKeptAsARescueCopy) {
    Page page;
    const fs::path moved = page.project("Moved");
    const fs::path harbour = page.project("Harbour");
    const std::string as_read = base::sha256_hex(R"({"on":"disk"})");
    ASSERT_TRUE(page.hold(moved, R"({"typed":"Open on the tide."})", 1, "held transcript", as_read).has_value());
    ASSERT_TRUE(page.hold(harbour, R"({"held":1})", 2).has_value());
    fs::rename(moved, page.root() / "Moved elsewhere");
    EXPECT_FALSE(page.save(moved, R"({"typed":"Open on the tide."})", 1).has_value());
    page.end();

    EXPECT_EQ(read_file(harbour / "project.json"), R"({"held":1})");
    EXPECT_FALSE(fs::exists(moved));
    struct stat folder_status {};
    ASSERT_EQ(::stat(page.kept_edits().c_str(), &folder_status), 0);
    EXPECT_EQ(folder_status.st_mode & 0777, 0700u);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(page.kept_edits())) {
        ++files;
        struct stat file_status {};
        ASSERT_EQ(::stat(entry.path().c_str(), &file_status), 0);
        EXPECT_EQ(file_status.st_mode & 0777, 0600u) << entry.path();
    }
    EXPECT_EQ(files, 1u);

    const Json rescued = page.rescued(moved);
    ASSERT_TRUE(rescued.is_object());
    EXPECT_EQ(rescued.at("folder"), moved.string());
    EXPECT_EQ(rescued.at("manifestJson"), R"({"typed":"Open on the tide."})");
    EXPECT_EQ(rescued.at("srtText"), "held transcript");
    EXPECT_EQ(rescued.at("reason"), moved_folder_text(moved.string()));
    EXPECT_EQ(rescued.at("storedDigest"), as_read);
    EXPECT_EQ(rescued.at("keptAt").get<std::string>().size(), std::string("2026-01-01T00:00:00Z").size());
    EXPECT_TRUE(page.rescued(harbour).is_null());

    ASSERT_TRUE(page.call("discard_rescued_project_edit", {{"folder", moved.string()}}).has_value());
    EXPECT_TRUE(page.rescued(moved).is_null());
    EXPECT_TRUE(page.call("discard_rescued_project_edit", {{"folder", moved.string()}}).has_value());

    // A document handed over without a transcript of its own is kept without one: the
    // project's transcript on disk is the one that goes with it.
    const fs::path unchanged = page.project("Unchanged transcript");
    ASSERT_TRUE(page.hold(unchanged, R"({"typed":"title only"})", 3, std::nullopt).has_value());
    fs::rename(unchanged, page.root() / "Unchanged transcript, moved");
    page.end();
    const Json without_transcript = page.rescued(unchanged);
    ASSERT_TRUE(without_transcript.is_object());
    EXPECT_EQ(without_transcript.at("manifestJson"), R"({"typed":"title only"})");
    EXPECT_FALSE(without_transcript.contains("srtText"));
}

// A second writer (another Orvane, a synced copy) changed project.json after the held
// document was read: the ending does not save over it, and keeps the held one as a rescue
// copy; a project whose file is as it was read takes its document.
TEST(HeldEdits, AnEndingDoesNotSaveOverAnotherWritersProject) {
    Page page;
    const fs::path shared = page.project("Shared");
    const fs::path harbour = page.project("Harbour");
    const std::string as_read = base::sha256_hex(R"({"on":"disk"})");
    ASSERT_TRUE(page.hold(shared, R"({"typed":"mine"})", 1, "held transcript", as_read).has_value());
    ASSERT_TRUE(page.hold(harbour, R"({"typed":"kept"})", 2, "held transcript", as_read).has_value());
    write_file(shared / "project.json", R"({"typed":"theirs"})");
    page.end();

    EXPECT_EQ(read_file(shared / "project.json"), R"({"typed":"theirs"})");
    EXPECT_EQ(read_file(harbour / "project.json"), R"({"typed":"kept"})");
    const Json rescued = page.rescued(shared);
    ASSERT_TRUE(rescued.is_object());
    EXPECT_EQ(rescued.at("manifestJson"), R"({"typed":"mine"})");
    EXPECT_EQ(rescued.at("reason"), changed_outside_text(shared.string()));
}

// Orvane's own saves of a held folder (work results that carry no revision) never make the
// ending's write one over another writer's, however many there are: more than the write
// history keeps.
TEST(HeldEdits, OrvanesOwnSavesWhileAnEditIsHeldAreNoOtherWriters) {
    Page page;
    const fs::path folder = page.project("Harbour");
    ASSERT_TRUE(page.hold(folder, R"({"typed":"mine"})", 1, "held transcript", base::sha256_hex(R"({"on":"disk"})"))
                    .has_value());
    std::string digest = base::sha256_hex(R"({"on":"disk"})");
    for (int write = 0; write < 260; ++write) {
        const std::string manifest = R"({"work":)" + std::to_string(write) + "}";
        auto saved = page.call("save_project", {{"existingFolder", folder.string()}, {"projectName", "Harbour"},
                                                {"manifestJson", manifest}, {"srtText", "t"}, {"storedDigest", digest}});
        ASSERT_TRUE(saved.has_value()) << error_of(saved);
        digest = base::sha256_hex(manifest);
    }
    page.end();
    EXPECT_EQ(read_file(folder / "project.json"), R"({"typed":"mine"})");
    EXPECT_TRUE(page.rescued(folder).is_null());
}

// The close question asks for the copy at once, so that it can say what really happened.
// The copy stays until a write of its document (or a later one) into the project succeeds,
// by the page's save or at an ending; an ending that cannot write it writes the copy again.
TEST(HeldEdits, AKeptCopyLastsUntilItsDocumentIsInTheProject) {
    enum class Then { Nothing, FolderMoves, MoreTyped, SaveOfIt, OlderSave, ReleasedThenLaterSave };
    struct Case {
        const char* name;
        Then then;
        bool kept_before_the_ending;
        bool kept_after_the_ending;
    };
    const Case cases[] = {
        {"the ending writes it", Then::Nothing, true, false},
        {"the ending cannot write it", Then::FolderMoves, true, true},
        {"more typed, then the ending writes", Then::MoreTyped, true, false},
        {"the page's save of it", Then::SaveOfIt, false, false},
        {"a save that began before it", Then::OlderSave, true, false},
        {"lost by choice, then a later document saved", Then::ReleasedThenLaterSave, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const fs::path folder = page.project("Harbour");
        ASSERT_TRUE(page.hold(folder, R"({"typed":1})", 3).has_value());
        const auto answer = page.keep(folder, "The disk is full.");
        ASSERT_TRUE(answer.has_value()) << error_of(answer);
        EXPECT_EQ(value_of(answer), Json({{"revision", 3}})) << "the page learns which saves contain it";
        const Json kept = page.rescued(folder);
        ASSERT_TRUE(kept.is_object());
        EXPECT_EQ(kept.at("manifestJson"), R"({"typed":1})");
        EXPECT_EQ(kept.at("reason"), "The disk is full.");
        switch (c.then) {
            case Then::Nothing: break;
            case Then::FolderMoves: fs::rename(folder, page.root() / "Elsewhere"); break;
            case Then::MoreTyped: ASSERT_TRUE(page.hold(folder, R"({"typed":2})", 4).has_value()); break;
            case Then::SaveOfIt: ASSERT_TRUE(page.save(folder, R"({"typed":1})", 3).has_value()); break;
            case Then::OlderSave: ASSERT_TRUE(page.save(folder, R"({"typed":0})", 2).has_value()); break;
            case Then::ReleasedThenLaterSave:
                ASSERT_TRUE(page.call("release_project_edit", {{"folder", folder.string()}}).has_value());
                ASSERT_TRUE(page.save(folder, R"({"reopened":true})", 9).has_value());
                break;
        }
        EXPECT_EQ(page.rescued(folder).is_object(), c.kept_before_the_ending);
        page.end();
        const Json after = page.rescued(folder);
        ASSERT_EQ(after.is_object(), c.kept_after_the_ending) << after;
        if (c.kept_after_the_ending) {
            EXPECT_EQ(after.at("manifestJson"), R"({"typed":1})");
            EXPECT_EQ(after.at("reason"), moved_folder_text(folder.string()));
        }
    }
}

TEST(HeldEdits, KeepingRefusesWhatItCannotKeep) {
    Page page;
    page.states().held_edits = HeldEdits(HeldEditLimits{kMaxProjectFileBytes, 200});
    const fs::path folder = page.project("Harbour");
    EXPECT_EQ(error_of(page.keep(folder)), "There are no unsaved changes to keep.");

    // The copy's reader takes at most its limit: a larger copy is not written at all.
    ASSERT_TRUE(page.hold(folder, R"({"typed":")" + std::string(200, 'x') + R"("})", 1).has_value());
    EXPECT_EQ(error_of(page.keep(folder)), "Could not keep the unsaved changes: they are too large.");
    EXPECT_FALSE(fs::exists(page.kept_edits()));

    // Something in the way of the folder the copies go to: the system's reason.
    Page blocked;
    const fs::path blocked_folder = blocked.project("Harbour");
    write_file(blocked.kept_edits(), "not a folder");
    ASSERT_TRUE(blocked.hold(blocked_folder, R"({"typed":1})", 2).has_value());
    EXPECT_EQ(error_of(blocked.keep(blocked_folder)), "Could not keep the unsaved changes: Not a directory (os error 20)");
}

// The temporary file of a copy that a crash interrupted is swept from Kept edits (it may be
// as large as the copy), whichever project it was kept for.
TEST(HeldEdits, KeepingSweepsTheLeftoversOfInterruptedCopies) {
    Page page;
    const fs::path folder = page.project("Harbour");
    fs::create_directories(page.kept_edits());
    const std::string other_copy = base::sha256_hex("/elsewhere") + ".json";
    const fs::path leftover = page.kept_edits() / ("." + other_copy + ".0123456789ab.tmp");
    const fs::path in_progress = page.kept_edits() / ("." + other_copy + ".fedcba987654.tmp");
    write_file(leftover, "{\"folder\":");
    write_file(in_progress, "{\"folder\":");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));

    ASSERT_TRUE(page.hold(folder, R"({"typed":1})", 1).has_value());
    ASSERT_TRUE(page.keep(folder).has_value());
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(in_progress));
}

// A project folder moved while open, then opened from its new place: the copy kept under
// the old path belongs to the project with the same id, wherever it opens, as long as the
// old folder no longer holds that project.
TEST(HeldEdits, ACopyKeptForAFolderThatMovedIsFoundByTheProjectsId) {
    const std::string project = R"({"id":"talk-1","typed":"Open on the tide."})";
    enum class OldFolder { Moved, StillHoldsTheProject, HoldsAnotherProject };
    struct Case {
        const char* name;
        OldFolder old_folder;
        std::optional<std::string> asked_id;
        bool found;
    };
    const Case cases[] = {
        {"the folder moved", OldFolder::Moved, "talk-1", true},
        {"asked without an id", OldFolder::Moved, std::nullopt, false},
        {"another project's id", OldFolder::Moved, "talk-2", false},
        {"the old folder still holds the project", OldFolder::StillHoldsTheProject, "talk-1", false},
        {"the old folder now holds another project", OldFolder::HoldsAnotherProject, "talk-1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        const fs::path old_place = page.project("Harbour", R"({"id":"talk-1"})");
        ASSERT_TRUE(page.hold(old_place, project, 1).has_value());
        const fs::path new_place = page.root() / "Moved" / "Harbour";
        fs::create_directories(new_place.parent_path());
        fs::rename(old_place, new_place);
        page.end();  // the folder has gone: the document is kept for the old path
        if (c.old_folder == OldFolder::StillHoldsTheProject) page.project("Harbour", R"({"id":"talk-1"})");
        if (c.old_folder == OldFolder::HoldsAnotherProject) page.project("Harbour", R"({"id":"talk-9"})");

        const Json found = page.rescued(new_place, c.asked_id);
        ASSERT_EQ(found.is_object(), c.found) << found;
        if (!c.found) continue;
        EXPECT_EQ(found.at("folder"), old_place.string());
        EXPECT_EQ(found.at("manifestJson"), project);
        // Discarded by the folder it was kept for, as the answer names it.
        ASSERT_TRUE(page.call("discard_rescued_project_edit", {{"folder", found.at("folder")}}).has_value());
        EXPECT_TRUE(page.rescued(new_place, c.asked_id).is_null());
    }
}

// Of several copies of one project kept for folders that have gone, the newest is offered;
// a damaged copy among them is passed over, not an error of the project being opened.
TEST(HeldEdits, TheNewestCopyOfAMovedProjectIsOffered) {
    Page page;
    const fs::path opened = page.project("Opened", R"({"id":"talk-1"})");
    const auto keep_copy = [&](const std::string& folder, const std::string& kept_at, const std::string& typed) {
        const Json record{{"folder", folder},
                          {"projectName", "Harbour"},
                          {"manifestJson", R"({"id":"talk-1","typed":")" + typed + R"("})"},
                          {"srtText", ""},
                          {"keptAt", kept_at},
                          {"reason", "moved"}};
        write_file(page.kept_edits() / (base::sha256_hex(folder) + ".json"), record.dump());
    };
    keep_copy((page.root() / "First").string(), "2026-01-01T10:00:00Z", "older");
    keep_copy((page.root() / "Second").string(), "2026-01-02T10:00:00Z", "newest");
    keep_copy((page.root() / "Third").string(), "2026-01-01T12:00:00Z", "between");
    write_file(page.kept_edits() / (base::sha256_hex((page.root() / "Damaged").string()) + ".json"), "{\"folder\":");
    // Kept under another folder's name: it could never be discarded by the folder it names.
    const Json misfiled{{"folder", (page.root() / "Fourth").string()}, {"projectName", "Harbour"},
                        {"manifestJson", R"({"id":"talk-1"})"},     {"srtText", ""},
                        {"keptAt", "2026-02-01T00:00:00Z"},          {"reason", "moved"}};
    write_file(page.kept_edits() / (base::sha256_hex("/somewhere else") + ".json"), misfiled.dump());

    const Json found = page.rescued(opened, "talk-1");
    ASSERT_TRUE(found.is_object());
    EXPECT_EQ(found.at("folder"), (page.root() / "Second").string());
    EXPECT_EQ(found.at("manifestJson"), R"({"id":"talk-1","typed":"newest"})");
    EXPECT_FALSE(found.contains("storedDigest")) << "a copy kept before digests were kept reads without one";
}

// A rescue copy is offered only whole and only for its own folder: a file cut short, one
// missing a member, or one kept for another folder under this folder's name is refused,
// never shown as this project's changes.
TEST(HeldEdits, ADamagedRescueCopyIsRefused) {
    Page page;
    const fs::path folder = page.project("Harbour");
    const fs::path file = page.kept_edits() / (base::sha256_hex(folder.string()) + ".json");
    const Json whole{{"folder", folder.string()}, {"projectName", "Harbour"}, {"manifestJson", "{}"},
                     {"srtText", ""},             {"keptAt", "2026-01-01T00:00:00Z"}, {"reason", "full"}};
    Json missing_reason = whole;
    missing_reason.erase("reason");
    Json other_folder = whole;
    other_folder["folder"] = (page.root() / "Elsewhere").string();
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
    // What a copy may leave out, or an older one did not have, reads without it.
    Json digest_of_another_type = whole;
    digest_of_another_type["storedDigest"] = 7;
    digest_of_another_type.erase("srtText");
    write_file(file, digest_of_another_type.dump());
    const Json rescued = page.rescued(folder);
    ASSERT_TRUE(rescued.is_object());
    EXPECT_EQ(rescued.at("reason"), "full");
    EXPECT_FALSE(rescued.contains("storedDigest"));
    EXPECT_FALSE(rescued.contains("srtText"));
}

}  // namespace
}  // namespace app::projects
