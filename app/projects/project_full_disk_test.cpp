// Saving projects onto a disk that is really full: a small tmpfs of its own for each case.
// Mounting needs root, as scripts/test runs these tests.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/projects/page_calls_test_support.hpp"
#include "app/projects/project_folders.hpp"
#include "app/projects/project_test_support.hpp"
#include "tests/support/fake_app_handle.hpp"

namespace app::projects {
namespace {

constexpr std::size_t kPage = 4096;

// A tmpfs of a few pages mounted on a fresh folder, unmounted when the test ends.
class SmallDisk {
public:
    SmallDisk() {
        fs::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=128k,mode=0755") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return path_; }

    /** Fills the disk with one file outside `path()`'s projects, then frees `pages` pages of it. */
    void fill_leaving(std::size_t pages) {
        const fs::path filler = path_ / "filler";
        const int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0);
        const std::string block(kPage, 'f');
        off_t size = 0;
        while (::write(descriptor, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += kPage;
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_GE(size, static_cast<off_t>(pages * kPage));
        ASSERT_EQ(::ftruncate(descriptor, size - static_cast<off_t>(pages * kPage)), 0);
        ::close(descriptor);
    }
    void empty_filler() { fs::remove(path_ / "filler"); }

private:
    TempFolder temp_;
    fs::path path_ = temp_ / "disk";
    bool mounted_ = false;
};

#define REQUIRE_SMALL_DISK(disk)                                                                         \
    ASSERT_EQ(geteuid(), 0u) << "mounting a small disk needs root: scripts/test runs this case as root"; \
    ASSERT_TRUE((disk).mounted()) << "mounting a tmpfs failed: " << std::strerror(errno)

// "Create interview" on a full disk: the folder and its exports folder can be made (a
// folder takes no page on tmpfs), the files cannot. Nothing stays behind, so trying again
// once there is room takes the same name.
TEST(SaveProjectOnAFullDisk, AFailedCreationLeavesNothingBehind) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    testing_support::FakeAppHandle app(disk.path() / "home");
    const fs::path projects = disk.path() / "Projects";
    fs::create_directories(projects);
    disk.fill_leaving(0);
    SaveProjectRequest request;
    request.parent_folder = projects.string();
    request.project_name = "Garden talk";
    request.manifest_json = R"({"schemaVersion":7})";
    request.srt_text = "1\n00:00:00,000 --> 00:00:01,000\nHello\n";

    auto failed = save_project(app, request);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Could not save transcript: No space left on device (os error 28)");
    EXPECT_TRUE(fs::is_empty(projects)) << "the folder of the failed creation stayed";

    disk.empty_filler();
    auto saved = save_project(app, request);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->folder, (projects / "Garden talk").string());
    EXPECT_EQ(read_file(projects / "Garden talk" / "project.json"), request.manifest_json);
}

// The first transcription's save: the document (a page) would fit, the transcript does not.
// The folder keeps the document of its creation, which names no transcription, beside the
// empty transcript: the project still counts as one whose first run did not finish.
TEST(SaveProjectOnAFullDisk, ATranscriptThatDoesNotFitLeavesTheDocumentAsItWas) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    testing_support::FakeAppHandle app(disk.path() / "home");
    const fs::path folder = disk.path() / "Garden talk";
    const std::string created = R"({"schemaVersion":7,"sourceMediaPath":"/media/talk.wav"})";
    write_file(folder / "project.json", created);
    write_file(folder / "transcript.srt", "");
    fs::create_directories(folder / "exports");
    disk.fill_leaving(2);
    SaveProjectRequest request;
    request.existing_folder = folder.string();
    request.project_name = "Garden talk";
    request.manifest_json = R"({"schemaVersion":7,"sourceMediaPath":"/media/talk.wav","transcription":{}})";
    std::string transcript;
    for (int cue = 1; transcript.size() < 4 * kPage; ++cue) {
        transcript += std::to_string(cue) + "\n00:00:01,000 --> 00:00:02,000\nA line of the interview.\n\n";
    }
    request.srt_text = transcript;

    auto saved = save_project(app, request);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not save transcript: No space left on device (os error 28)");
    EXPECT_EQ(read_file(folder / "project.json"), created);
    EXPECT_EQ(read_file(folder / "transcript.srt"), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "temporary file left";
}

// The usual full disk: the whole home on it, the project and Orvane's data folder together.
// The close question asks for the copy and learns that it could not be kept (so it claims
// none); this window's version still goes to another disk as a project of its own, and
// the ending leaves nothing that claims to be a copy.
TEST(SaveProjectOnAFullDisk, WhenNeitherTheProjectNorACopyFitsTheEditGoesToAnotherDisk) {
    SmallDisk disk;
    REQUIRE_SMALL_DISK(disk);
    TempFolder other_disk;
    PageCalls page(disk.path() / "home");
    const fs::path folder = page.project("Projects/Garden talk");
    disk.fill_leaving(0);
    const std::string typed = R"({"typed":"A line typed just before closing."})";
    ASSERT_TRUE(page.hold(folder, typed, 1).has_value());

    const std::string full = "No space left on device (os error 28)";
    EXPECT_EQ(testing_support::error_of(page.save(folder, typed, 1)), "Could not save transcript: " + full);
    EXPECT_EQ(testing_support::error_of(page.keep(folder, "Could not save transcript: " + full)),
              "Could not keep the unsaved changes: " + full);
    EXPECT_TRUE(page.rescued(folder).is_null());

    auto copied = page.call("keep_project_copy", {{"folder", folder.string()},
                                                  {"projectName", "Garden talk (copy)"},
                                                  {"manifestJson", typed},
                                                  {"srtText", "held transcript"},
                                                  {"parentFolder", other_disk.path().string()}});
    ASSERT_TRUE(copied.has_value()) << testing_support::error_of(copied);
    EXPECT_EQ(testing_support::value_of(copied), (other_disk / "Garden talk (copy)").string());
    EXPECT_EQ(read_file(other_disk / "Garden talk (copy)" / "project.json"), typed);

    page.end();
    EXPECT_EQ(read_file(folder / "project.json"), R"({"on":"disk"})");
    EXPECT_TRUE(page.rescued(folder).is_null());
    disk.empty_filler();
    EXPECT_TRUE(page.rescued(folder).is_null()) << "no half-written copy is offered once there is room";
}

}  // namespace
}  // namespace app::projects
