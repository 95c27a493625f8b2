#include "media/render/wav_file.hpp"

#include <gtest/gtest.h>

#include <string>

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
    std::string body = std::string("\x01\x00", 2) + static_cast<char>(channels) + '\0' + le32(48000) +
                       le32(48000 * 3 * channels) + static_cast<char>(3 * channels) + '\0' + std::string("\x18\x00", 2);
    return body;
}

std::string chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> stated = {}) {
    std::string bytes = id + le32(stated.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    if (body.size() % 2) bytes.push_back('\0');
    return bytes;
}

std::string wav(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

TEST(WavFiles, LayoutIsReadPastOtherChunks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::uint64_t> data_offset;
        std::uint64_t data_bytes = 0;
    };
    const std::string samples(6 * 10, 'x');  // ten stereo frames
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
        ASSERT_TRUE(layout) << layout.error();
        ASSERT_EQ(layout->has_value(), c.data_offset.has_value());
        if (!*layout) continue;
        EXPECT_EQ((*layout)->data_offset, *c.data_offset);
        EXPECT_EQ((*layout)->data_bytes, c.data_bytes);
        EXPECT_DOUBLE_EQ(wav_seconds(**layout), 10.0 / 48000);
    }
}

TEST(WavFiles, MissingFileIsAnError) {
    TempFolder folder;
    const auto layout = read_wav_layout(folder / "gone.wav");
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error(), "No such file or directory (os error 2)");
}

TEST(WavFiles, JoinedFileHoldsEverySegmentsSamplesInOrder) {
    TempFolder folder;
    testing_support::write_file(folder / "0.wav", wav(chunk("fmt ", pcm_format(1)) + chunk("data", "AAABBB")));
    testing_support::write_file(folder / "1.wav",
                                wav(chunk("fmt ", pcm_format(1)) + chunk("LIST", "odd") + chunk("data", "CCC")));
    ASSERT_TRUE(join_wav_files({folder / "0.wav", folder / "1.wav"}, folder / "story.wav"));
    EXPECT_EQ(testing_support::read_file(folder / "story.wav"),
              wav(chunk("fmt ", pcm_format(1)) + chunk("data", "AAABBBCCC")));

    testing_support::write_file(folder / "2.wav", wav(chunk("fmt ", pcm_format(2)) + chunk("data", "DDDDDD")));
    const auto mixed = join_wav_files({folder / "0.wav", folder / "2.wav"}, folder / "mixed.wav");
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error(), "the segments differ");
}

}  // namespace
}  // namespace media
