/*
 * Runs the project folder functions against real temporary directories and checks the exact error
 * texts and the bytes left on disk. The usual path is to lay out a prior state with `make_project`
 * or `write_file`, fill a `SaveProjectRequest`, call the function, then read the folder back,
 * often through `load_project` so that writer and reader are held to the same rules. Table-driven
 * cases that write get a fresh `TempFolder`, so no case sees another's files. The
 * `ProjectCommands` tests at the end go through `PageCalls` instead, by command name and JSON
 * arguments, and so also cover the argument handling in front of the functions.
 */
#include "app/projects/project_folders.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/projects/page_calls_test_support.hpp"
#include "app/projects/project_test_support.hpp"
#include "base/crypto/sha256.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/file_size_limit.hpp"

namespace app::projects {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using testing_support::FileSizeLimit;

// Fills a request for a new folder under `parent`. No digest or history is set, so a save with it
// makes no check for another writer. Passing `{}` as the parent still stores an empty string in
// the optional; tests that want the default base, or an existing folder alone, must call
// `parent_folder.reset()` afterwards.
SaveProjectRequest new_project(const fs::path& parent, std::string name) {
    SaveProjectRequest request;
    request.parent_folder = parent.string();
    request.project_name = std::move(name);
    // Without a `transcriptFile` member the transcript goes to `transcript.srt`, which is where
    // callers of this helper look for it.
    request.manifest_json = R"({"schemaVersion":7})";
    request.srt_text = "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
    return request;
}

// Lays out the least that counts as a project: the document and the default transcript, relying on
// `write_file` to make the missing folders. There is no `exports` folder on purpose to remember: a
// later save adds it, and the tests that count three entries in a folder depend on that.
fs::path make_project(const fs::path& folder, const std::string& manifest = R"({"schemaVersion":7})",
                      const std::string& transcript = "old transcript") {
    write_file(folder / "project.json", manifest);
    write_file(folder / "transcript.srt", transcript);
    return folder;
}

// The cleaning is a plain text function, so no folder is needed. What it lets through, such as
// names made of dots, is dealt with when `save_project` looks for a free name.
TEST(ProjectFolderName, CleansTheProjectName) {
    struct Case {
        const char* name;
        std::string project_name;
        std::string folder_name;
    };
    const Case cases[] = {
        {"spaces and a tab collapse", "  Garden  talk\tnow", "Garden talk now"},
        {"refused characters become hyphens", "a/b:c?", "a-b-c-"},
        {"all nine refused characters", "\"*/:<>?\\|", "---------"},
        {"question marks only", "???", "---"},
        {"spaces only", "   ", "Untitled interview"},
        {"empty", "", "Untitled interview"},
        {"line breaks are white space", "one\r\ntwo\n", "one two"},
        {"unicode white space", "\xE3\x80\x80" "Caf\xC3\xA9\xC2\xA0\xC2\xA0talk\xE2\x80\xA8", "Caf\xC3\xA9 talk"},
        {"leading dot and control characters stay", ".hidden\x01name", ".hidden\x01name"},
        {"dots and spaces", " .  . ", ". ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safe_project_folder_name(c.project_name), c.folder_name);
    }
}

// A name counts as taken whatever holds it, a folder or a plain file. The save then tries the
// suffixes from `-2` upwards and leaves what was there untouched.
TEST(SaveProject, NewFoldersNeverTakeAnExistingName) {
    struct Case {
        const char* name;
        std::string project_name;
        std::vector<std::string> existing_folders;
        std::vector<std::string> existing_files;
        std::string expected_folder;
    };
    // With the plain name and `-3` present the result is `-2`: the lowest free number, not one
    // past the highest. The names `.` and `..` reach the save unchanged by the cleaning and
    // resolve to the base and to its parent, which both exist, so they get a suffix like any taken
    // name and become the ordinary names `.-2` and `..-2`.
    const Case cases[] = {
        {"free name", "Garden talk", {}, {}, "Garden talk"},
        {"two taken", "Garden talk", {"Garden talk", "Garden talk-2"}, {}, "Garden talk-3"},
        {"a plain file takes the name", "Garden talk", {}, {"Garden talk"}, "Garden talk-2"},
        {"a gap is not filled", "Garden talk", {"Garden talk", "Garden talk-3"}, {}, "Garden talk-2"},
        {"one dot", ".", {}, {}, ".-2"},
        {"two dots with spaces", "  ..  ", {}, {}, "..-2"},
        {"dots and spaces inside", ". .", {}, {}, ". ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        // Only cases with existing entries create this folder. In the others the save has to make
        // the parent itself.
        const fs::path base = temp / "base";
        for (const auto& folder : c.existing_folders) fs::create_directories(base / folder);
        for (const auto& file : c.existing_files) write_file(base / file, "not a project");

        auto saved = save_project(app, new_project(base, c.project_name));
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->folder, (base / c.expected_folder).string());
        const fs::path folder = base / c.expected_folder;
        EXPECT_EQ(read_file(folder / "project.json"), R"({"schemaVersion":7})");
        EXPECT_EQ(read_file(folder / "transcript.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
        // The `exports` folder is made with the project, before anything is exported.
        EXPECT_TRUE(fs::is_directory(folder / "exports"));
        // Both sides are made canonical, so a link in the temporary path itself does not matter.
        // Had the save taken `..` as the folder name, the canonical parent would lie above the
        // base.
        EXPECT_EQ(fs::canonical(folder).parent_path(), fs::canonical(base)) << "the folder stays inside the base";
        for (const auto& file : c.existing_files) EXPECT_EQ(read_file(base / file), "not a project");
    }
}

// An existence check that follows links reports a dangling link as absent, so the name would look
// free. Creating a directory at a link fails even when its target is missing, and the save must
// treat that as a taken name.
TEST(SaveProject, ADanglingLinkIsNotAdoptedOrFollowed) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const fs::path base = temp / "base";
    fs::create_directories(base);
    fs::create_symlink(temp / "elsewhere", base / "Garden talk");

    auto saved = save_project(app, new_project(base, "Garden talk"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->folder, (base / "Garden talk-2").string());
    // A folder made through the link would appear here.
    EXPECT_FALSE(fs::exists(temp / "elsewhere"));
}

// 300 bytes is more than the 255 that common Linux file systems allow in one name. This error must
// end the search: a suffix only makes the name longer, so treating it like a taken name would
// never succeed.
TEST(SaveProject, ANameTooLongFailsWithoutTryingAShorterOne) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const fs::path base = temp / "base";
    auto saved = save_project(app, new_project(base, std::string(300, 'x')));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not create the project folder: File name too long (os error 36)");
    // The parent folder is made before the name is tried, so it exists here, but it holds nothing.
    EXPECT_TRUE(fs::is_empty(base));
}

// With neither a parent nor an existing folder in the request, the base comes from the app
// handle's local data folder and is created on first use.
TEST(SaveProject, WithoutAParentTheProjectsFolderOfTheLocalDataFolderIsUsed) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    SaveProjectRequest request = new_project({}, "Interview");
    // `new_project({}, ...)` leaves an empty string in the optional. Only a reset makes the
    // request say that no parent was given.
    request.parent_folder.reset();

    auto saved = save_project(app, request);
    ASSERT_TRUE(saved) << saved.error();
    const fs::path projects = temp / "data" / "com.velquist" / "Projects";
    EXPECT_EQ(saved->folder, (projects / "Interview").string());
    // The base is private to its owner, mode 0700. The mask drops the set-ID and sticky bits,
    // which a folder can inherit from its surroundings, so that only the nine access bits are
    // compared.
    EXPECT_EQ(fs::status(projects).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(projects / "Interview" / "project.json"));
}

// The request carries both a parent and an existing folder. The existing one decides where the
// save goes, and the project name is not used to make a folder.
TEST(SaveProject, ExistingFolderMustBeAProject) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    fs::create_directories(temp / "not a project");
    SaveProjectRequest request = new_project(temp / "new parent", "Ignored");
    request.existing_folder = (temp / "not a project").string();

    auto saved = save_project(app, request);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "The selected save folder is not an Orvane project.");
    EXPECT_TRUE(fs::is_directory(temp / "new parent")) << "the parent folder is created all the same";
    // No folder named after the project was made as a substitute for the refused one.
    EXPECT_TRUE(fs::is_empty(temp / "new parent"));
    // The project check comes before `exports` is created, so a refused folder gains nothing.
    EXPECT_TRUE(fs::is_empty(temp / "not a project"));
}

// Saving into an existing project neither renames the folder after `project_name` nor tidies its
// path: the answer is the text that was sent.
TEST(SaveProject, RewritingAnExistingProjectAnswersItsPathUnchanged) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const fs::path folder = make_project(temp / "Garden talk");
    SaveProjectRequest request = new_project({}, "Other name");
    request.parent_folder.reset();
    // The trailing separator makes a cleaned-up path differ from the sent one, so any normalising
    // of the answer would show.
    request.existing_folder = folder.string() + "/";
    request.manifest_json = R"({"schemaVersion":7,"title":"new"})";

    auto saved = save_project(app, request);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->folder, folder.string() + "/");
    EXPECT_EQ(read_file(folder / "project.json"), R"({"schemaVersion":7,"title":"new"})");
    EXPECT_FALSE(fs::exists(temp / "data")) << "no default base without a parent folder";
}

// Both files are made ready before either is replaced: whichever does not fit, the folder
// keeps the previous document and transcript, and no document names a transcript that is
// not there.
TEST(SaveProject, AnInterruptedSaveKeepsThePreviousFiles) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string transcript;
        std::string error;
    };
    // 64 KiB against the limit of 1024 bytes below, so a write of this text fails part of the way,
    // while `short` fits.
    const std::string big(64 * 1024, 'x');
    // The first case tells the two orders apart. The short transcript can be written in full, so a
    // save that replaced each file as soon as it was ready would leave the new transcript beside
    // the old document. In the second case the failure comes while the transcript is made ready,
    // before the document's turn.
    const Case cases[] = {
        {"document write fails", big, "short", "Could not save project details: File too large (os error 27)"},
        {"transcript write fails", "short", big, "Could not save transcript: File too large (os error 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        const fs::path folder = make_project(temp / "project", "old document", "old transcript");
        SaveProjectRequest request;
        request.existing_folder = folder.string();
        request.project_name = "p";
        request.manifest_json = c.manifest;
        request.srt_text = c.transcript;

        // Declared outside the block so that the result outlives the limit. The starting error
        // matches neither expected text, so a save that never assigned it would be noticed.
        base::Result<SavedProject> saved = base::error("not run");
        {
            // The limit lasts for this block only. The checks after it, and whatever the test
            // program itself writes, run without it.
            FileSizeLimit limit(1024);
            saved = save_project(app, request);
        }
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), c.error);
        EXPECT_EQ(read_file(folder / "project.json"), "old document");
        EXPECT_EQ(read_file(folder / "transcript.srt"), "old transcript");
        // The three entries are `project.json`, `transcript.srt` and `exports`, which the save
        // makes before it writes the files. Temporary files start with a dot and sit beside the
        // file they are to replace, so a forgotten one would fail both the name check and the
        // count.
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++entries;
            EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left: " << entry.path();
        }
        EXPECT_EQ(entries, 3u);
    }
}

// Beside each file a save replaces, project.json and the transcript the document names
// (also in a folder of its own), the temporary files of an interrupted save are swept.
TEST(SaveProject, RemovesTheTemporaryFilesOfAnInterruptedSaveButNotThoseOfASaveInProgress) {
    struct Case {
        const char* name;
        // Put into the JSON text below without escaping, so the names in the table must hold no
        // quotes or backslashes.
        std::string transcript_file;
        fs::path transcript_leftover;  // relative to the project folder
    };
    // The last case is the one that needs the sweep to look in the transcript's own folder: its
    // leftover lies in `takes`, not at the top of the project.
    const Case cases[] = {
        {"the default transcript", "transcript.srt", ".transcript.srt.0123456789ab.tmp"},
        {"a transcript of another name", "take one.srt", ".take one.srt.0123456789ab.tmp"},
        {"a transcript in a folder of its own", "takes/take one.srt", "takes/.take one.srt.0123456789ab.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        const std::string manifest = R"({"transcriptFile":")" + c.transcript_file + R"("})";
        const fs::path folder = make_project(temp / "project", manifest);
        write_file(folder / c.transcript_file, "old transcript");
        const fs::path leftovers[] = {folder / ".project.json.0123456789ab.tmp", folder / c.transcript_leftover};
        // Named like the first leftover except for the hexadecimal part, but left with a fresh
        // modification time. A save under way in another process would leave such a file, and
        // removing it would break that save.
        const fs::path in_progress = folder / ".project.json.fedcba987654.tmp";
        // As old as the leftovers, so what spares it is its place and not its age.
        // `save_project_export` sweeps there when it writes the same export again.
        const fs::path export_temporary = folder / "exports" / ".story.xml.0123456789ab.tmp";
        for (const fs::path& path : {leftovers[0], leftovers[1], in_progress, export_temporary}) write_file(path, "{\"sch");
        const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // The times are set back after the writes, since writing a file sets its modification time
        // to the present.
        for (const fs::path& path : {leftovers[0], leftovers[1], export_temporary}) fs::last_write_time(path, an_hour_ago);

        SaveProjectRequest request = new_project({}, "p");
        request.parent_folder.reset();
        request.existing_folder = folder.string();
        request.manifest_json = manifest;
        ASSERT_TRUE(save_project(app, request));

        for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
        EXPECT_TRUE(fs::exists(in_progress));
        EXPECT_TRUE(fs::exists(export_temporary)) << "an export's folder is not the project folder";
    }
}

// A project whose document names another transcript file is saved to that file, the one a
// load reads, and the default file is left alone; a name that leaves the folder is refused
// before anything is written, as a load refuses it.
TEST(SaveProject, TheTranscriptIsSavedToTheFileTheDocumentNames) {
    // The same document is used for the save and for the load that follows, so the two must agree
    // on how `transcriptFile` is read: an absent member or one that is not a string means the
    // default name, and steps of a single dot are dropped.
    struct Case {
        const char* name;
        std::string transcript_file;  // as JSON; empty: no member
        std::string written_to;       // empty: refused
    };
    // The parent step and the absolute path can be refused from their text alone. `up/outside.srt`
    // cannot: it is relative and has no parent step, and only resolving the folder `up` shows that
    // it leads out of the project.
    const Case cases[] = {
        {"no member", "", "transcript.srt"},
        {"not a string", "42", "transcript.srt"},
        {"another name", R"("take one.srt")", "take one.srt"},
        {"a folder inside", R"("takes/take one.srt")", "takes/take one.srt"},
        {"dot steps", R"("./takes/./take one.srt")", "takes/take one.srt"},
        {"a link inside", R"("linked.srt")", "linked.srt"},
        {"a parent step", R"("../outside.srt")", ""},
        {"an absolute path", R"("/tmp/outside.srt")", ""},
        {"a folder link leading out", R"("up/outside.srt")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        const std::string manifest = c.transcript_file.empty() ? std::string("{}")
                                                                : R"({"transcriptFile":)" + c.transcript_file + "}";
        const fs::path folder = make_project(temp / "project", manifest, "default transcript");
        fs::create_directories(folder / "takes");
        // This is the file that all three refused names are aimed at, or would reach by a path of
        // their own kind; its text must survive.
        write_file(temp / "outside.srt", "outside transcript");
        // Points at the temporary root, the folder that holds both the project and `outside.srt`.
        fs::create_symlink(temp.path(), folder / "up");
        // Nothing exists at `takes/take one.srt` yet, so the link dangles until the save. A
        // transcript name must not be refused merely because its file is missing.
        fs::create_symlink("takes/take one.srt", folder / "linked.srt");
        SaveProjectRequest request;
        request.existing_folder = folder.string();
        request.manifest_json = manifest;
        request.srt_text = "new transcript";

        auto saved = save_project(app, request);
        if (c.written_to.empty()) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), "The project transcript must be inside its project folder.");
            EXPECT_EQ(read_file(temp / "outside.srt"), "outside transcript");
            EXPECT_EQ(read_file(folder / "project.json"), manifest) << "refused before anything is written";
            continue;
        }
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(read_file(folder / c.written_to), "new transcript");
        // In the cases that name the default file it is the one that was rewritten, so only the
        // others can check that it was left alone.
        if (c.written_to != "transcript.srt") {
            EXPECT_EQ(read_file(folder / "transcript.srt"), "default transcript");
        }
        // Closes the circle: the transcript just written has to be the one that a load finds by
        // the same document.
        auto loaded = load_project(folder.string());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->transcript, "new transcript");
    }
}

// A save that leaves the transcript out (unchanged since it was read or written) replaces
// project.json alone, whichever file the document names; a new project cannot do without one.
TEST(SaveProject, WithoutATranscriptOnlyTheDocumentIsReplaced) {
    // The new document names `take.srt` while the one on disk names nothing. Even when the name
    // changes, a save without transcript text creates, moves and empties no transcript.
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const std::string manifest = R"({"transcriptFile":"take.srt","title":"new"})";
    const fs::path folder = make_project(temp / "project", "{}", "default transcript");
    write_file(folder / "take.srt", "the named transcript");
    const fs::path leftover = folder / ".take.srt.0123456789ab.tmp";
    write_file(leftover, "half");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    SaveProjectRequest request;
    request.existing_folder = folder.string();
    request.manifest_json = manifest;

    auto saved = save_project(app, request);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file(folder / "project.json"), manifest);
    EXPECT_EQ(read_file(folder / "take.srt"), "the named transcript");
    EXPECT_EQ(read_file(folder / "transcript.srt"), "default transcript");

    // A new folder has no earlier transcript to fall back on, so here the missing text is an error
    // and not a request to leave things as they are.
    SaveProjectRequest new_one = new_project(temp / "base", "Garden talk");
    new_one.srt_text.reset();
    auto refused = save_project(app, new_one);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not save transcript: none was given.");
    // The refusal comes before the parent folder is made, unlike a name that is too long, which
    // leaves an empty parent behind.
    EXPECT_FALSE(fs::exists(temp / "base"));
}

// A writer never writes what its reader refuses: a document or a transcript larger than a
// load takes is refused before anything is made; one at the limit is saved and loads.
TEST(SaveProject, WritesNothingALoadWouldRefuseForItsSize) {
    // A small limit, passed to both the save and the load, so that the boundary can be tried
    // without files of half a gibibyte.
    constexpr std::size_t kLimit = 64;
    // Documents of exactly the limit and of one byte more.
    const auto document_of = [](std::size_t size) { return R"({"name":")" + std::string(size - 11, 'x') + R"("})"; };
    // The JSON around the filler takes 11 bytes, nine before it and two after. A size of 64
    // therefore gives 53 letters and a size of 65 gives 54, and both documents stay valid JSON,
    // which the load at the end requires.
    const std::string at_limit = document_of(kLimit);
    const std::string over_limit = document_of(kLimit + 1);
    struct Case {
        const char* name;
        std::string manifest;
        std::string transcript;
        std::string error;  // empty: saved
    };
    // The second case uses the 65-byte document as its transcript only for its length. The last
    // case sets both files to exactly 64 bytes, so a comparison that also refused the limit itself
    // would fail it.
    const Case cases[] = {
        {"a document over the limit", over_limit, "t", "Could not save project details: the project is too large to save."},
        {"a transcript over the limit", "{}", over_limit, "Could not save transcript: the transcript is too large to save."},
        {"both at the limit", at_limit, std::string(kLimit, 't'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        SaveProjectRequest request = new_project(temp / "base", "Garden talk");
        request.manifest_json = c.manifest;
        request.srt_text = c.transcript;
        request.max_file_bytes = kLimit;

        auto saved = save_project(app, request);
        if (!c.error.empty()) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), c.error);
            EXPECT_FALSE(fs::exists(temp / "base")) << "nothing is made";
            continue;
        }
        ASSERT_TRUE(saved) << saved.error();
        // The reader gets the same limit as the writer. With the default limit this would not show
        // that a file of exactly 64 bytes passes both.
        auto loaded = load_project(saved->folder, kLimit);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->manifest, c.manifest);
        EXPECT_EQ(loaded->transcript, c.transcript);
    }
}

TEST(SaveProject, AReadOnlyProjectFolderKeepsThePreviousFiles) {
    ASSERT_NE(geteuid(), 0u) << "permissions do not stop the superuser: scripts/test runs this case as the "
                                "unprivileged test user (ctest label unprivileged)";
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const fs::path folder = make_project(temp / "project", "old document", "old transcript");
    // Made in advance because the save creates a missing `exports` before it writes the files.
    // Without this line the read-only folder would fail there, with another text.
    fs::create_directories(folder / "exports");
    // Read and search permission still let the save find and read `project.json`, so the folder
    // passes as a project. What is denied is making, renaming or removing entries in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    SaveProjectRequest request;
    request.existing_folder = folder.string();
    request.manifest_json = "new document";
    request.srt_text = "new transcript";

    auto saved = save_project(app, request);
    // Put back before the first assertion, since a failing `ASSERT` returns at once and would
    // leave a folder whose entries cannot be removed.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_FALSE(saved);
    // The text names the transcript because that is the first of the two files to be made ready.
    EXPECT_EQ(saved.error(), "Could not save transcript: Permission denied (os error 13)");
    EXPECT_EQ(read_file(folder / "project.json"), "old document");
    EXPECT_EQ(read_file(folder / "transcript.srt"), "old transcript");
}

// A folder moved, renamed or deleted while its project is open: the save names the folder
// it looked for and makes nothing there or at the new place.
TEST(SaveProject, AFolderThatMovedIsNamedAndNothingIsWritten) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    const fs::path folder = make_project(temp / "Garden talk", "old document", "old transcript");
    // The project lives on under the new name, so the test can check both places: nothing made at
    // the old path and nothing changed at the new one.
    fs::rename(folder, temp / "Garden talk, kept");
    SaveProjectRequest request;
    request.existing_folder = folder.string();
    request.manifest_json = "new document";
    request.srt_text = "new transcript";

    auto saved = save_project(app, request);
    ASSERT_FALSE(saved);
    // Spelled out in full and not built with `moved_folder_text`, so a change in the wording is
    // caught here. It differs from the answer for a folder that exists but holds no document.
    EXPECT_EQ(saved.error(), "The project folder “" + folder.string() +
                                 "” has been moved or deleted, so your latest changes are not saved. If it was moved, "
                                 "open the project from its new place with “Open saved project”.");
    // Making the folder again would leave two half-related projects, with the latest changes in
    // the one the user no longer looks at.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(read_file(temp / "Garden talk, kept" / "project.json"), "old document");
    EXPECT_EQ(read_file(temp / "Garden talk, kept" / "transcript.srt"), "old transcript");
}

// A second writer (another Orvane, a folder kept in sync between computers) changed
// project.json after the page read it: the save is refused and both files stay as the other
// writer left them. Orvane's own saves in between are no second writer's.
TEST(SaveProject, ASaveOverAnotherWritersDocumentIsRefused) {
    // The page is taken to hold this version: the final save sends its digest, whatever was
    // written to the file since.
    const std::string read = R"({"name":"as read"})";
    const std::string others = R"({"name":"another writer's"})";
    const std::string own = R"({"name":"Orvane's own background save"})";
    struct Case {
        const char* name;
        std::vector<std::string> writes_after_reading;  // "own" through save_project, else written by another
        bool send_digest;
        bool refused;
    };
    // Two saves in a row must be followed as a chain, from the version read to the first save and
    // on to the second. In the fifth case the process's own save is the last one on disk, yet it
    // replaced a foreign version, so no chain leads back to what the page read. Knowing which
    // digests were written is therefore not enough; the history must also know what each save
    // replaced.
    const Case cases[] = {
        {"unchanged since it was read", {}, true, false},
        {"changed by another writer", {others}, true, true},
        {"changed by Orvane's own saves alone", {own, own + " again"}, true, false},
        {"Orvane's own save, then another writer", {own, others}, true, true},
        {"another writer, then Orvane's own save over it", {others, own}, true, true},
        {"a save that sends no digest checks nothing", {others}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        testing_support::FakeAppHandle app(temp.path());
        // One history per case, handed to every save in it through the pointer in the request. It
        // has to outlive those saves, and a history kept across cases would carry links from one
        // to the next.
        ProjectWriteHistory history;
        const fs::path folder = make_project(temp / "Garden talk", read, "transcript as read");
        // Stands for any save by this process. The background saves send no digest, so they are
        // not checked, but they still go into the history; the third case passes only because of
        // that.
        const auto save = [&](const std::string& manifest, std::optional<std::string> digest) {
            SaveProjectRequest request;
            request.existing_folder = folder.string();
            request.manifest_json = manifest;
            // Tied to the document so that each save writes a different transcript. An overwritten
            // one would then show in the comparison below.
            request.srt_text = "transcript of " + manifest;
            request.stored_digest = std::move(digest);
            request.history = &history;
            return save_project(app, request);
        };
        for (const std::string& write : c.writes_after_reading) {
            // The prefix decides the writer: texts that begin with `own` go through
            // `save_project`, the others straight to the file, past the history.
            if (write.starts_with(own)) ASSERT_TRUE(save(write, std::nullopt));
            else write_file(folder / "project.json", write);
        }
        // Taken after all the earlier writes, because what a refused save must preserve differs
        // from case to case.
        const std::string before = read_file(folder / "project.json");
        const std::string transcript_before = read_file(folder / "transcript.srt");

        // The digest is that of the version first read, not of the file as it is now. Where the
        // two differ, only the history can justify the save.
        auto saved = save(R"({"name":"the page's edit"})", c.send_digest ? std::optional(base::sha256_hex(read)) : std::nullopt);
        if (c.refused) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), "The project in “" + folder.string() +
                                         "” was changed outside Orvane after Orvane opened it, so it was not saved "
                                         "over. Open the project again to load that version; your latest changes "
                                         "here are not saved.");
            EXPECT_EQ(read_file(folder / "project.json"), before);
            EXPECT_EQ(read_file(folder / "transcript.srt"), transcript_before);
            // The third entry is `exports`. It is there even when no earlier save went through
            // `save_project`, so a refusal for a changed document comes after that folder is made
            // but before either file is replaced.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "temporary file left";
        } else {
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(read_file(folder / "project.json"), R"({"name":"the page's edit"})");
        }
    }
}

// Both files are replaced by name. Writing into the opened file would follow the link and change a
// file outside the project.
TEST(SaveProject, ADocumentLinkedOutsideIsReplacedNotFollowed) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    write_file(temp / "outside" / "other.json", "someone else's file");
    write_file(temp / "outside" / "other.srt", "someone else's transcript");
    fs::create_directories(temp / "project");
    // A link to a regular file still makes this folder a project, since that check follows links.
    // Only the write must not.
    fs::create_symlink(temp / "outside" / "other.json", temp / "project" / "project.json");
    fs::create_symlink(temp / "outside" / "other.srt", temp / "project" / "transcript.srt");
    SaveProjectRequest request;
    request.existing_folder = (temp / "project").string();
    // Not JSON, and the save takes it all the same: the text is stored as it comes, and a document
    // that names no transcript file gets the default one.
    request.manifest_json = "new document";
    request.srt_text = "new transcript";

    auto saved = save_project(app, request);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(fs::is_symlink(temp / "project" / "project.json"));
    EXPECT_EQ(read_file(temp / "project" / "project.json"), "new document");
    EXPECT_EQ(read_file(temp / "project" / "transcript.srt"), "new transcript");
    EXPECT_EQ(read_file(temp / "outside" / "other.json"), "someone else's file");
    EXPECT_EQ(read_file(temp / "outside" / "other.srt"), "someone else's transcript");
}

// Each step of a save puts its own words in front of the system's error, so the same "File exists"
// can be told apart for the base and for `exports`.
TEST(SaveProject, FailingFoldersGiveTheirLeadIns) {
    TempFolder temp;
    testing_support::FakeAppHandle app(temp.path());
    write_file(temp / "a file", "x");

    // Here a part of the path above the base is a file, which gives "Not a directory". In the next
    // save the base itself is the file, which gives "File exists".
    auto under_a_file = save_project(app, new_project(temp / "a file" / "base", "p"));
    ASSERT_FALSE(under_a_file);
    EXPECT_EQ(under_a_file.error(), "Could not create the Projects folder: Not a directory (os error 20)");

    auto base_is_a_file = save_project(app, new_project(temp / "a file", "p"));
    ASSERT_FALSE(base_is_a_file);
    EXPECT_EQ(base_is_a_file.error(), "Could not create the Projects folder: File exists (os error 17)");

    const fs::path project = make_project(temp / "project");
    // A plain file is not taken for the `exports` folder and is not removed to make room for it.
    write_file(project / "exports", "a file where the folder belongs");
    SaveProjectRequest request = new_project({}, "p");
    request.parent_folder.reset();
    request.existing_folder = project.string();
    auto exports_taken = save_project(app, request);
    ASSERT_FALSE(exports_taken);
    EXPECT_EQ(exports_taken.error(), "Could not create the exports folder: File exists (os error 17)");

    SaveProjectRequest with_nul = new_project(temp.path(), "p");
    // The length of 8 keeps the NUL inside the string. Without it the text would end at `bad`, a
    // valid relative path, and the save would make a folder in the working directory.
    with_nul.parent_folder = std::string("bad\0path", 8);
    auto refused = save_project(app, with_nul);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That path is not valid.");
}

TEST(LoadProject, ByFileAndByFolderGiveTheSameTexts) {
    TempFolder temp;
    const fs::path folder = make_project(temp / "Garden talk", R"({"schemaVersion":7})", "the transcript");
    auto by_folder = load_project(folder.string());
    auto by_file = load_project((folder / "project.json").string());
    ASSERT_TRUE(by_folder) << by_folder.error();
    ASSERT_TRUE(by_file) << by_file.error();
    EXPECT_EQ(by_folder->folder, folder.string());
    // Given the file, the load answers the folder that holds it. Both ways of opening a project
    // thus yield one path, which a later save can use as `existing_folder`.
    EXPECT_EQ(by_file->folder, folder.string());
    EXPECT_EQ(by_folder->manifest, R"({"schemaVersion":7})");
    EXPECT_EQ(by_file->manifest, by_folder->manifest);
    EXPECT_EQ(by_folder->transcript, "the transcript");
    EXPECT_EQ(by_file->transcript, by_folder->transcript);
}

TEST(LoadProject, RefusesWhatIsNotAProjectDocument) {
    TempFolder temp;
    write_file(temp / "wrong case" / "Project.json", "{}");
    fs::create_directories(temp / "empty");
    // The error is at the second comma: the brace is column 1, the quoted name fills columns 2 to
    // 16, and the colon, the space, the `7` and the first comma take 17 to 20. That makes it
    // column 21, which the check below looks for.
    make_project(temp / "broken", "{\"schemaVersion\": 7,,}");
    // `\xC3` opens a two-byte UTF-8 sequence, but a quote follows it, so the text is cut off in
    // the middle of a character.
    make_project(temp / "not text", "{\"title\":\"\xC3\"}");
    fs::create_directories(temp / "folder document" / "project.json");

    struct Case {
        const char* name;
        fs::path path;
        std::string error;  // the whole text, or its beginning when it ends in "…"
    };
    // A file is judged by its name first: the one with the capital letter holds valid JSON and is
    // refused all the same. A path where nothing exists gets the same text as a folder without a
    // document. The encoding is reported separately from the JSON, so bad bytes never appear as a
    // syntax error.
    const Case cases[] = {
        {"file with another name", temp / "wrong case" / "Project.json",
         "Choose the project.json file inside an Orvane project."},
        {"folder without a document", temp / "empty",
         "Could not read project.json: No such file or directory (os error 2)"},
        {"nothing at the path", temp / "missing",
         "Could not read project.json: No such file or directory (os error 2)"},
        {"document that is a folder", temp / "folder document",
         "Could not read project.json: Is a directory (os error 21)"},
        {"invalid UTF-8", temp / "not text", "Could not read project.json: the file is not valid UTF-8"},
        {"invalid JSON", temp / "broken", "project.json is not valid JSON: …"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = load_project(c.path.string());
        ASSERT_FALSE(loaded);
        const std::string prefix = "…";
        // The ellipsis is three bytes in UTF-8. The size test comes first because subtracting from
        // a shorter length would wrap round and give `compare` a position outside the string.
        if (c.error.size() > 3 && c.error.compare(c.error.size() - prefix.size(), prefix.size(), prefix) == 0) {
            const std::string start = c.error.substr(0, c.error.size() - prefix.size());
            // Only the lead-in is compared in full, since the words after it come from the JSON
            // parser. The position in the text is checked on its own.
            EXPECT_EQ(loaded.error().substr(0, start.size()), start);
            EXPECT_NE(loaded.error().find("line 1, column 21"), std::string::npos) << loaded.error();
        } else {
            EXPECT_EQ(loaded.error(), c.error);
        }
    }
}

TEST(LoadProject, TheTranscriptIsReadOnlyFromInsideTheProjectFolder) {
    TempFolder temp;
    write_file(temp / "outside.srt", "outside transcript");
    write_file(temp / "project" / "sub" / "take.srt", "sub-folder transcript");
    write_file(temp / "project" / "transcript.srt", "default transcript");
    // The bytes FF and FE occur nowhere in valid UTF-8.
    write_file(temp / "project" / "bad.srt", "\xFF\xFE");
    fs::create_symlink(temp / "outside.srt", temp / "project" / "leads-out.srt");
    fs::create_symlink("../outside.srt", temp / "project" / "leads-out-relative.srt");
    // A link to the folder above the project, so `up/outside.srt` looks like a path inside it.
    fs::create_symlink(temp.path(), temp / "project" / "up");
    fs::create_symlink("sub/take.srt", temp / "project" / "stays-inside.srt");
    fs::create_symlink(temp / "project" / "sub" / "take.srt", temp / "project" / "absolute-inside.srt");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A load
    // that opened it in the plain way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((temp / "project" / "pipe.srt").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string transcript_file;  // as JSON
        bool ok;
        std::string text;  // the transcript, or the error
    };
    const std::string outside_text = "The project transcript must be inside its project folder.";
    const Case cases[] = {
        {"parent step", R"("../outside.srt")", false, outside_text},
        {"parent step inside the name", R"("sub/../../outside.srt")", false, outside_text},
        {"absolute path", "\"" + (temp / "outside.srt").string() + "\"", false, outside_text},
        {"sub-folder", R"("sub/take.srt")", true, "sub-folder transcript"},
        {"dot step", R"("./sub/./take.srt")", true, "sub-folder transcript"},
        {"not a string", "42", true, "default transcript"},
        {"absent", "", true, "default transcript"},
        {"link leading out", R"("leads-out.srt")", true, ""},
        {"relative link leading out", R"("leads-out-relative.srt")", true, ""},
        {"folder link leading out", R"("up/outside.srt")", true, ""},
        {"link staying inside", R"("stays-inside.srt")", true, "sub-folder transcript"},
        {"absolute link staying inside", R"("absolute-inside.srt")", true, "sub-folder transcript"},
        {"missing file", R"("missing.srt")", false, "Could not read missing.srt: No such file or directory (os error 2)"},
        {"not UTF-8", R"("bad.srt")", false, "Could not read bad.srt: the file is not valid UTF-8"},
        {"a FIFO does not block", R"("pipe.srt")", false, "Could not read pipe.srt: not a regular file"},
        {"NUL inside", R"("transcript.srt\u0000x")", false, outside_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string manifest =
            c.transcript_file.empty() ? std::string("{}") : "{\"transcriptFile\":" + c.transcript_file + "}";
        // The folder is shared by all the cases, since a load changes nothing in it. Only the
        // document is rewritten for each.
        write_file(temp / "project" / "project.json", manifest);
        auto loaded = load_project((temp / "project").string());
        ASSERT_EQ(loaded.has_value(), c.ok) << (loaded ? loaded->transcript : loaded.error());
        // `text` holds either the transcript or the error, chosen by `ok`. The assertion before it
        // makes sure that the matching side of the result exists.
        EXPECT_EQ(c.ok ? loaded->transcript : loaded.error(), c.text);
        if (c.ok) {
            // The document comes back byte for byte and is not written out again from the parsed
            // form, so the escapes in it stay as they were.
            EXPECT_EQ(loaded->manifest, manifest);
        }
    }
}

TEST(SaveProjectExport, WritesIntoTheExportsFolder) {
    TempFolder temp;
    const fs::path project = make_project(temp / "project");
    write_file(temp / "outside.txt", "outside");
    fs::create_directories(project / "exports");
    // An earlier export replaced by a link. As with the project's own files, the new export must
    // take the link's place and leave its target alone.
    fs::create_symlink(temp / "outside.txt", project / "exports" / "linked.txt");
    // An export that a crash interrupted left its temporary file: swept when that file is
    // written again; the leftovers of other files wait for theirs.
    const fs::path leftover = project / "exports" / ".captions.srt.0123456789ab.tmp";
    const fs::path another_files = project / "exports" / ".story.xml.0123456789ab.tmp";
    for (const fs::path& path : {leftover, another_files}) {
        write_file(path, "half");
        // An hour old, as a crash in the past would leave them. Both have the same age, so only
        // the name of the exported file decides which one is swept.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    auto first = save_project_export(project.string(), "captions.srt", "one");
    // Exporting under a name in use replaces the file; no numbered name is tried, unlike for a new
    // project folder.
    auto replaced = save_project_export(project.string(), "captions.srt", "two");
    auto over_link = save_project_export(project.string(), "linked.txt", "export");
    ASSERT_TRUE(first && replaced && over_link);
    EXPECT_EQ(*replaced, (project / "exports" / "captions.srt").string());
    EXPECT_EQ(read_file(project / "exports" / "captions.srt"), "two");
    EXPECT_EQ(read_file(project / "exports" / "linked.txt"), "export");
    EXPECT_EQ(read_file(temp / "outside.txt"), "outside");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(another_files));
}

// A file name from the page must be one plain name inside `exports`. Anything that could act as a
// path is refused, and so is a folder that is no project.
TEST(SaveProjectExport, RefusesBadNamesAndFoldersThatAreNotProjects) {
    TempFolder temp;
    const fs::path project = make_project(temp / "project");
    fs::create_directories(temp / "plain");
    struct Case {
        const char* name;
        fs::path folder;
        std::string filename;
        std::string error;  // exact, or the lead-in when it ends in ": "
    };
    // The backslash is an ordinary character in Linux file names but is refused like the slash. A
    // single or double dot has no separator in it and would pass a test for separators alone, yet
    // names a folder and not a file. The length of 3 keeps the NUL inside the literal.
    const Case cases[] = {
        {"slash", project, "a/b.txt", "Invalid export filename."},
        {"backslash", project, "a\\b.txt", "Invalid export filename."},
        {"empty", project, "", "Invalid export filename."},
        {"NUL", project, std::string("a\0b", 3), "Invalid export filename."},
        {"not a project", temp / "plain", "notes.txt", "The selected export folder is not an Orvane project."},
        {"two dots name the project folder itself", project, "..", "Invalid export filename."},
        {"one dot names the exports folder itself", project, ".", "Invalid export filename."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto saved = save_project_export(c.folder.string(), c.filename, "content");
        ASSERT_FALSE(saved);
        if (c.error.back() == ' ') {
            EXPECT_EQ(saved.error().substr(0, c.error.size()), c.error);
            EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
        } else {
            EXPECT_EQ(saved.error(), c.error);
        }
    }
    // The folder check comes before `exports` is made, so a folder that is no project stays empty.
    EXPECT_TRUE(fs::is_empty(temp / "plain"));
    EXPECT_EQ(read_file(temp / "project" / "project.json"), R"({"schemaVersion":7})");
}

// `exports` is the project's own folder: a symbolic link put in its place (to a folder of
// someone else's choosing, or to where a folder does not exist yet) is refused, and nothing
// is written or replaced where it leads.
TEST(SaveProjectExport, RefusesToWriteThroughALinkAtTheExportsFolder) {
    struct Case {
        const char* name;
        bool target_exists;
    };
    // The two cases defeat different shortcuts. A test for a directory follows the link and would
    // accept the first; in the second the same test reports nothing there, and the folder might
    // then be made where the link leads.
    const Case cases[] = {{"a link to another folder", true}, {"a link to a folder not made yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path project = make_project(temp / "project");
        const fs::path elsewhere = temp / "elsewhere";
        if (c.target_exists) {
            fs::create_directories(elsewhere);
            write_file(elsewhere / "captions.srt", "not ours");
        }
        fs::create_directory_symlink(elsewhere, project / "exports");

        auto saved = save_project_export(project.string(), "captions.srt", "export");
        ASSERT_FALSE(saved);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // lead-in and leaves the system's own words open.
        EXPECT_EQ(saved.error().rfind("Could not create the exports folder: ", 0), 0u) << saved.error();
        // The link is neither removed nor replaced by a folder; sorting it out is left to the
        // user.
        EXPECT_TRUE(fs::is_symlink(project / "exports"));
        if (c.target_exists) {
            EXPECT_EQ(read_file(elsewhere / "captions.srt"), "not ours");
            // One entry means that no temporary file was put beside the existing one either.
            EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        } else {
            EXPECT_FALSE(fs::exists(elsewhere));
        }
    }
}

// The commands answer the page's shapes: a path text, a list of three texts, null.
TEST(ProjectCommands, AnswerThePageShapes) {
    // Owns the temporary folder that `temp` below refers to, so it has to live as long as the test
    // uses that path.
    PageCalls page;
    const fs::path& temp = page.root();
    const auto call = [&](const std::string& name, const base::Json& arguments) { return page.call(name, arguments); };

    // A JSON null for `parentFolder` means the same as leaving it out, so the project goes to the
    // default base.
    auto saved = call("save_project", {{"parentFolder", nullptr}, {"projectName", "Talk"},
                                       {"manifestJson", "{}"}, {"srtText", "srt"}});
    ASSERT_TRUE(saved.has_value()) << error_of(saved);
    EXPECT_EQ(value_of(saved), (temp / "data" / "com.velquist" / "Projects" / "Talk").string());

    auto loaded = call("load_project", {{"path", value_of(saved)}});
    ASSERT_TRUE(loaded.has_value()) << error_of(loaded);
    // The order is fixed: folder, document, transcript. The page receives a plain list without
    // names, so swapping two of them would give no error.
    EXPECT_EQ(value_of(loaded), base::Json::array({value_of(saved), "{}", "srt"}));

    // The digest of the project.json the page holds: its own goes through, and once another
    // writer changed the file, the page's is refused.
    auto with_digest = call("save_project", {{"existingFolder", value_of(saved)}, {"projectName", "Talk"},
                                             {"manifestJson", "{\"v\":2}"}, {"srtText", "srt"},
                                             {"storedDigest", base::sha256_hex("{}")}});
    EXPECT_TRUE(with_digest.has_value()) << error_of(with_digest);
    const fs::path document = fs::path(value_of(saved).get<std::string>()) / "project.json";
    // Written straight to the file, past the command, so it is in no history. The digest of the
    // page's last save then no longer matches and no chain of saves explains the difference.
    write_file(document, "{\"theirs\":1}");
    auto stale_digest = call("save_project", {{"existingFolder", value_of(saved)}, {"projectName", "Talk"},
                                              {"manifestJson", "{\"v\":3}"}, {"srtText", "srt"},
                                              {"storedDigest", base::sha256_hex("{\"v\":2}")}});
    EXPECT_EQ(error_of(stale_digest), changed_outside_text(value_of(saved).get<std::string>()));
    EXPECT_EQ(read_file(document), "{\"theirs\":1}");

    // Into the existing project the transcript may be left out; a new project needs it.
    auto document_only = call("save_project", {{"existingFolder", value_of(saved)}, {"projectName", "Talk"},
                                               {"manifestJson", "{\"v\":4}"}});
    EXPECT_TRUE(document_only.has_value()) << error_of(document_only);
    EXPECT_EQ(read_file(document), "{\"v\":4}");
    EXPECT_EQ(read_file(document.parent_path() / "transcript.srt"), "srt");
    // The key is required only when no `existingFolder` is given. The text is that of the argument
    // check, so the call never reaches the refusal that `save_project` has for the same lack.
    EXPECT_EQ(error_of(call("save_project", {{"projectName", "Talk"}, {"manifestJson", "{}"}})),
              "invalid args `srtText` for command `save_project`: command save_project missing required key srtText");

    // An empty `srtText` counts as given, so the missing name is the one fault reported.
    auto missing_name = call("save_project", {{"manifestJson", "{}"}, {"srtText", ""}});
    EXPECT_FALSE(missing_name.has_value());
    EXPECT_EQ(error_of(missing_name),
              "invalid args `projectName` for command `save_project`: command save_project missing required key "
              "projectName");

    // Only the refusal is tried: the path fails the existence check, so no request goes out to a
    // file manager.
    auto not_found = call("reveal_in_finder", {{"path", (temp / "nothing here").string()}});
    EXPECT_FALSE(not_found.has_value());
    EXPECT_EQ(error_of(not_found), "That item could not be found.");

    // The folder exists but holds no `project.json`. The check on it is what keeps an arbitrary
    // folder from being moved to the trash.
    auto not_project = call("delete_project_files", {{"path", temp.string()}});
    EXPECT_FALSE(not_project.has_value());
    EXPECT_EQ(error_of(not_project), "This does not look like an Orvane project.");
    EXPECT_TRUE(fs::exists(temp));
}

// This window's version kept as a project folder of its own, named as the page names the
// copy: beside the project (its parent, whatever the path ends with) or in a chosen folder,
// never over anything there, with the transcript where its document names it. The project
// itself is left as it was.
TEST(ProjectCommands, KeepProjectCopyMakesANewProjectFolder) {
    struct Case {
        const char* name;
        std::string folder;  // relative to the temporary folder
        std::optional<std::string> parent_folder;
        std::vector<std::string> existing;
        std::string manifest;
        std::string answer;      // relative; empty: refused
        std::string transcript;  // the transcript's file in the copy, or the refusal
    };
    // For a path that ends in a separator, a plain parent step yields the project folder itself,
    // and the copy would land inside the project it was made from. A copy that already exists is
    // handled as in any new save, by the suffix `-2`. The length of 20 counts the NUL in the last
    // path: 15 characters before it, the NUL, and four after.
    const Case cases[] = {
        {"beside the project", "Projects/Garden talk", std::nullopt, {}, "{}", "Projects/Garden talk (copy)",
         "transcript.srt"},
        {"a path ending in a separator", "Projects/Garden talk/", std::nullopt, {}, "{}",
         "Projects/Garden talk (copy)", "transcript.srt"},
        {"a copy already there", "Projects/Garden talk", std::nullopt, {"Projects/Garden talk (copy)"}, "{}",
         "Projects/Garden talk (copy)-2", "transcript.srt"},
        {"in a chosen folder", "Projects/Garden talk", "Other disk", {}, "{}", "Other disk/Garden talk (copy)",
         "transcript.srt"},
        {"a transcript of another name", "Projects/Garden talk", std::nullopt, {},
         R"({"transcriptFile":"take.srt"})", "Projects/Garden talk (copy)", "take.srt"},
        {"a chosen folder that is a file", "Projects/Garden talk", "a file", {}, "{}", "",
         "Could not create the Projects folder: File exists (os error 17)"},
        {"a path the system cannot take", std::string("Projects/Garden\0talk", 20), std::nullopt, {}, "{}", "",
         "That path is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageCalls page;
        const fs::path& temp = page.root();
        // The transcript on disk differs from the one sent, so the checks can tell whether the
        // copy took the window's text and whether the project kept its own.
        const fs::path project = make_project(temp / "Projects" / "Garden talk", "{}", "disk transcript");
        write_file(temp / "a file", "x");
        for (const std::string& folder : c.existing) fs::create_directories(temp / folder);
        // The project name already says that this is a copy. The command adds no such word; it
        // only finds a free folder name.
        base::Json arguments{{"folder", (temp / c.folder).string()},
                             {"projectName", "Garden talk (copy)"},
                             {"manifestJson", c.manifest},
                             {"srtText", "this window's transcript"}};
        // The key is added only when a case has a folder to choose. Without it the copy goes
        // beside the project and not to the default base.
        if (c.parent_folder) arguments["parentFolder"] = (temp / *c.parent_folder).string();

        auto kept = page.call("keep_project_copy", arguments);
        // Checked before the branch, so it covers the refused copies as well as those that
        // succeed.
        EXPECT_EQ(read_file(project / "transcript.srt"), "disk transcript");
        if (c.answer.empty()) {
            EXPECT_EQ(error_of(kept), c.transcript);
            continue;
        }
        ASSERT_TRUE(kept.has_value()) << error_of(kept);
        EXPECT_EQ(value_of(kept), (temp / c.answer).string());
        EXPECT_EQ(read_file(temp / c.answer / "project.json"), c.manifest);
        // The document names its transcript inside the copy, so a name other than the default is
        // followed there just as in the project itself.
        EXPECT_EQ(read_file(temp / c.answer / c.transcript), "this window's transcript");
        EXPECT_TRUE(fs::is_directory(temp / c.answer / "exports"));
    }
}

}  // namespace
}  // namespace app::projects
