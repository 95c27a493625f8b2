/*
 * Builds small MP4 files byte by byte, writes them to a temporary folder and checks the duration
 * read back from them. The helpers nest: be writes the numbers, box wraps a body, and the two mvhd
 * builders make the movie headers the cases place inside "moov".
 */
#include "media/render/mp4_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

// Most significant byte first: be(1000, 4) gives the bytes 00 00 03 E8.
std::string be(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = bytes - 1; i >= 0; --i) text.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return text;
}

// The size counts its own 4 bytes and the type's 4, so an empty "trak" box says 8.
std::string box(const std::string& type, const std::string& body) { return be(8 + body.size(), 4) + type + body; }

// Version 0 puts the time scale at byte 12 of the body and the duration at byte 16; the 80 zero
// bytes after them are not read.
std::string mvhd(std::uint32_t time_scale, std::uint32_t duration) {
    return box("mvhd", std::string(4, '\0') + be(0, 4) + be(0, 4) + be(time_scale, 4) + be(duration, 4) +
                           std::string(80, '\0'));
}

// The explicit length 4 keeps the zero bytes after the version, which would otherwise end the
// string. Wider times move the time scale to byte 20 and the duration to byte 24.
std::string mvhd_64(std::uint32_t time_scale, std::uint64_t duration) {
    return box("mvhd", std::string("\x01\0\0\0", 4) + be(0, 8) + be(0, 8) + be(time_scale, 4) + be(duration, 8) +
                           std::string(80, '\0'));
}

TEST(Mp4Files, DurationComesFromTheMovieHeaderWhereverTheIndexLies) {
    const std::string ftyp = box("ftyp", "isom\0\0\x02\0isomiso2mp41");
    const std::string mdat = box("mdat", std::string(100, 'x'));
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    // Expected seconds are duration over time scale: 300300 / 30000 is 10.01.
    const Case cases[] = {
        {"index at the front", ftyp + box("moov", mvhd(1000, 100680) + box("trak", "")) + box("free", "") + mdat,
         100.68},
        {"index at the end", ftyp + mdat + box("moov", box("trak", "") + mvhd(30000, 300300)), 10.01},
        {"64-bit header and a 64-bit box size", ftyp + be(1, 4) + "mdat" + be(16 + 4, 8) + "abcd" +
                                                    box("moov", mvhd_64(48000, 96000)),
         2.0},
        {"last box running to the end", ftyp + box("moov", mvhd(25, 50)) + be(0, 4) + "mdat" + "rest",
         2.0},
        {"no movie header", ftyp + box("moov", box("trak", "")) + mdat, std::nullopt},
        {"no index", ftyp + mdat, std::nullopt},
        {"a box claiming more than the file", ftyp + be(9999, 4) + "moov" + mvhd(1000, 1000), std::nullopt},
        {"a time scale of 0", ftyp + box("moov", mvhd(0, 1000)), std::nullopt},
        {"not MP4", "RIFF\x24\0\0\0WAVEfmt ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::write_file(folder / "story.mp4", c.bytes);
        const auto duration = read_mp4_duration(folder / "story.mp4");
        // A file without a usable header is still a successful read, only with no value inside.
        ASSERT_TRUE(duration) << duration.error();
        EXPECT_EQ(*duration, c.seconds);
    }
}

TEST(Mp4Files, MissingFileIsAnError) {
    testing_support::TempFolder folder;
    const auto duration = read_mp4_duration(folder / "gone.mp4");
    ASSERT_FALSE(duration);
    EXPECT_EQ(duration.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace media
