/*
 * Compares the whole argument that `file_argument` builds for absolute, relative and badly encoded
 * paths.
 */
#include "base/process/file_argument.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(FileArgument, GivesToolsAnAbsoluteFileNameThatNoOptionOrUrlCanHideIn) {
    // Relative cases resolve against the working folder: in /tmp, "-y.mov" becomes
    // "file:/tmp/-y.mov".
    const std::string here = std::filesystem::current_path().native();
    struct Case {
        const char* name;
        std::string path;
        std::string argument;
    };
    // The double slash in the URL-like name survives, since making a path absolute does not
    // normalise it.
    const Case cases[] = {
        {"an absolute path stays as it is", "/home/ed/Take #2.mov", "file:/home/ed/Take #2.mov"},
        {"a name like an option", "-y.mov", "file:" + here + "/-y.mov"},
        {"a name like a URL", "http://x/a.mov", "file:" + here + "/http://x/a.mov"},
        {"bytes that are not UTF-8 are replaced", "/home/ed/caf\xE9.wav", "file:/home/ed/caf\xEF\xBF\xBD.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_argument(c.path), c.argument);
    }
}

}  // namespace
}  // namespace base
