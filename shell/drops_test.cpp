/*
 * Checks that a mixed URI list is reduced to the local paths it names, in their order.
 */
#include "shell/drops.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(UriList, GivesTheLocalFilesItNames) {
    const auto paths = paths_from_uri_list(
        "# dragged from the file manager\r\n"
        "file:///home/ed/Interview%20one.mov\r\n"
        "https://example.com/clip.mp4\r\n"
        "\r\n"
        "file:///home/ed/caf%C3%A9%20%23%3F.srt\r\n"
        "file://otherhost/home/ed/remote.mov\r\n"
        "not a uri\n"
        "file:///tmp/last-without-line-end.wav");
    // Five of the eight lines fall away: comment, https, blank, other host and non-URI.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/home/ed/Interview one.mov");
    // An encoded # is part of the name.
    EXPECT_EQ(paths[1], "/home/ed/caf\xC3\xA9 #?.srt");
    EXPECT_EQ(paths[2], "/tmp/last-without-line-end.wav");
}

}  // namespace
}  // namespace shell
