/*
 * Builds small WAV files in a temporary folder and checks how their layout is read and how pieces
 * of them are joined. The helpers nest: pcm_format gives a format body, chunk wraps a body with
 * its id and size, and wav wraps the chunks in the RIFF header. The joined file is compared whole
 * with one built by the same helpers, so header sizes are checked along with the samples.
 */
#include "media/render/wav_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

using testing_support::TempFolder;

std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

// The "fmt " body of 48 kHz, 24-bit PCM with `channels` channels.
std::string pcm_format(int channels) {
    // The lengths are passed explicitly because a plain C string would stop at its zero byte. The
    // body comes to 16 bytes, with the frame size at offset 12: 3 for mono and 6 for stereo.
    std::string body = std::string("\x01\x00", 2) + static_cast<char>(channels) + '\0' + le32(48000) +
                       le32(48000 * 3 * channels) + static_cast<char>(3 * channels) + '\0' + std::string("\x18\x00", 2);
    return body;
}

// `stated` replaces only the size written in the header; the body and its padding still follow the
// real length.
std::string chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> stated = {}) {
    std::string bytes = id + le32(stated.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    if (body.size() % 2) bytes.push_back('\0');
    return bytes;
}

// The 4 stands for the "WAVE" tag, which the RIFF size covers.
std::string wav(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

TEST(WavFiles, LayoutIsReadPastOtherChunks) {
    struct Case {
        const char* name;
        std::string bytes;
        // Without a value, the file must read as not being WAV, and `data_bytes` is not looked at.
        std::optional<std::uint64_t> data_offset;
        std::uint64_t data_bytes = 0;
    };
    const std::string samples(6 * 10, 'x');  // ten stereo frames
    // The samples start at 12 + 8 + 16 + 8 = 44 after a plain format chunk. The LIST chunk adds 8
    // + 3 + 1 pad byte, which moves them to 56.
    const Case cases[] = {
        {"format then samples", wav(chunk("fmt ", pcm_format(2)) + chunk("data", samples)), 44, 60},
        {"an odd-sized chunk between, padded", wav(chunk("fmt ", pcm_format(2)) + chunk("LIST", "abc") + chunk("data", samples)),
         56, 60},
        {"a size left open by its writer", wav(chunk("fmt ", pcm_format(2)) + chunk("data", samples, 0xFFFFFFFF)), 44, 60},
        {"samples before any format", wav(chunk("data", samples) + chunk("fmt ", pcm_format(2))), std::nullopt},
        {"no samples chunk", wav(chunk("fmt ", pcm_format(2))), std::nullopt},
        {"not RIFF", "OggS" + std::string(40, '\0'), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        testing_support::write_file(folder / "a.wav", c.bytes);
        const auto layout = read_wav_layout(folder / "a.wav");
        // Two layers are checked: the read itself must succeed even for an empty file, and only
        // then does the inner optional tell whether it is a WAV file.
        ASSERT_TRUE(layout) << layout.error();
        ASSERT_EQ(layout->has_value(), c.data_offset.has_value());
        if (!*layout) continue;
        EXPECT_EQ((*layout)->data_offset, *c.data_offset);
        EXPECT_EQ((*layout)->data_bytes, c.data_bytes);
        // Each case with a layout holds 60 bytes of 6-byte frames, hence ten frames at 48000 per
        // second.
        EXPECT_DOUBLE_EQ(wav_seconds(**layout), 10.0 / 48000);
    }
}

TEST(WavFiles, MissingFileIsAnError) {
    TempFolder folder;
    const auto layout = read_wav_layout(folder / "gone.wav");
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error(), "No such file or directory (os error 2)");
}

TEST(WavFiles, PiecesAreCopiedInTheirOrderFromAnyPlaceOfTheirFiles) {
    TempFolder folder;
    // Mono 24-bit frames of three bytes: "AAA" is frame 0 of the first file.
    testing_support::write_file(folder / "0.wav", wav(chunk("fmt ", pcm_format(1)) + chunk("data", "AAABBBCCCDDD")));
    // The padded LIST chunk makes this file's samples begin at 56 instead of 44, so each piece
    // must use the offset of its own file.
    testing_support::write_file(folder / "1.wav",
                                wav(chunk("fmt ", pcm_format(1)) + chunk("LIST", "odd") + chunk("data", "EEEFFF")));
    // Later in the story but earlier in the file, twice over, overlapping, across files.
    const std::vector<WavPiece> pieces{
        {folder / "0.wav", 2, 2}, {folder / "1.wav", 0, 1}, {folder / "0.wav", 0, 1},
        {folder / "0.wav", 0, 3}, {folder / "1.wav", 2, 0}, {folder / "1.wav", 1, 1},
    };
    // In order, the pieces give CCCDDD, EEE, AAA, AAABBBCCC, nothing and FFF. The empty piece
    // starts exactly at the end of its file, at frame 2 of 2, which is allowed.
    ASSERT_TRUE(write_wav_pieces(pieces, folder / "story.wav"));
    // The LIST chunk must not be carried over: the result holds only the format and the 24 bytes
    // of samples.
    EXPECT_EQ(testing_support::read_file(folder / "story.wav"),
              wav(chunk("fmt ", pcm_format(1)) + chunk("data", "CCCDDDEEEAAAAAABBBCCCFFF")));
}

TEST(WavFiles, PiecesThatCannotBeCopiedWriteNothing) {
    struct Case {
        const char* name;
        std::vector<WavPiece> pieces;
        const char* error;
    };
    TempFolder folder;
    testing_support::write_file(folder / "mono.wav", wav(chunk("fmt ", pcm_format(1)) + chunk("data", "AAABBB")));
    // The same six bytes that make two mono frames make one stereo frame here.
    testing_support::write_file(folder / "stereo.wav", wav(chunk("fmt ", pcm_format(2)) + chunk("data", "CCCCCC")));
    testing_support::write_file(folder / "text.wav", "not a WAV file");
    // The mono file holds two frames, so a start of 3 is refused even for zero frames. The
    // wrapping count would pass a check that simply added start and count.
    const Case cases[] = {
        {"formats differ", {{folder / "mono.wav", 0, 1}, {folder / "stereo.wav", 0, 1}}, "the segments differ"},
        {"a piece past the file's samples", {{folder / "mono.wav", 1, 2}}, "a segment ended early"},
        {"a piece starting past them", {{folder / "mono.wav", 3, 0}}, "a segment ended early"},
        {"a frame count that would wrap", {{folder / "mono.wav", 1, ~std::uint64_t{0}}}, "a segment ended early"},
        {"not a WAV file", {{folder / "text.wav", 0, 0}}, "a segment is not a WAV file"},
        {"a missing file", {{folder / "gone.wav", 0, 1}}, "No such file or directory (os error 2)"},
        {"no pieces", {}, "no segments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = write_wav_pieces(c.pieces, folder / "story.wav");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
        // The folder is shared by the cases, so a destination left by one would also fail those
        // after it.
        EXPECT_FALSE(std::filesystem::exists(folder / "story.wav"));
    }
}

}  // namespace
}  // namespace media
