#include "base/user_folders.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/os_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace base {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// The application's own folders (page storage among them) are made private, and a folder
// that cannot be made is an error the caller reports: nothing falls back silently.
TEST(PrivateFolders, AreMadePrivateOrReportWhyNot) {
    testing_support::TempFolder root;
    fs::create_directories(root / "shared");
    ::chmod((root / "shared").c_str(), 0755);
    testing_support::write_file(root / "file", "x");

    struct Case {
        const char* name;
        fs::path folder;
        const char* error;  // null: made, mode 0700
    };
    const Case cases[] = {
        {"a new folder with missing parents", root / "data" / "com.velquist" / "webview", nullptr},
        {"an existing folder open to others", root / "shared", nullptr},
        {"a file where the folder should be", root / "file", "Not a directory (os error 20)"},
        {"a file where a parent should be", root / "file" / "webview", "Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = make_private_folder(c.folder);
        if (c.error == nullptr) {
            ASSERT_TRUE(made) << made.error();
            EXPECT_EQ(mode_of(c.folder), 0700u);
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), "Could not make the folder " + c.folder.string() + ": " + c.error);
        }
    }
}

}  // namespace
}  // namespace base
