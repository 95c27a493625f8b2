/*
 * Compares the returned paths and transcript size with fixed values, then measures the built
 * sample clip to show that its speech lies inside the transcript's cues. The helper runs ffmpeg,
 * reads the silences from its log and returns the stretches between them; the second test matches
 * these with the cues by position.
 */
#include "bridges/premiere/assets.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "base/process/child_process.hpp"
#include "bridges/premiere/premiere_test_support.hpp"

namespace premiere {
namespace {

TEST(PremiereAssets, NameTheResourcesWhetherOrNotTheyExist) {
    PremiereFixture fixture;
    fixture.app.set_resource_folder(fixture.temp / "share" / "orvane");
    auto assets = premiere::assets(fixture.app);
    ASSERT_TRUE(assets) << assets.error();
    EXPECT_EQ((*assets)["panel"], (fixture.temp / "share/orvane/premiere/Orvane-Premiere-0.1.10.ccx").string());
    EXPECT_EQ((*assets)["sample"], (fixture.temp / "share/orvane/resources/sample/Orvane-Sample.mp4").string());
    EXPECT_EQ((*assets)["transcript"].get<std::string>().size(), 318u);
}

struct Interval {
    double start;
    double end;
};

// Where the sample clip's sound is louder than -40 dB, from ffmpeg's silence detector.
std::vector<Interval> sounding_intervals(const fs::path& clip, double& duration) {
    base::ChildOptions options;
    options.program = "/usr/bin/ffmpeg";
    // The "file:" prefix keeps a colon in the path from being read as a protocol, and the null
    // output decodes without writing a file. Pauses shorter than 0.5 seconds do not split a
    // passage.
    options.arguments = {"-nostats", "-hide_banner", "-i", "file:" + clip.string(), "-af",
                         "silencedetect=noise=-40dB:d=0.5", "-f", "null", "-"};
    auto outcome = base::run_child(options);
    // The empty list makes the caller's count check fail, and `duration` keeps the caller's value.
    if (!outcome || !outcome->succeeded()) return {};
    const std::string& log = outcome->standard_error;
    std::smatch match;
    // "00:01:02.50" gives 0 * 3600 + 1 * 60 + 2.5 = 62.5 seconds.
    duration = std::regex_search(log, match, std::regex(R"(Duration: (\d+):(\d+):([\d.]+))"))
                   ? std::stod(match[1]) * 3600 + std::stod(match[2]) * 60 + std::stod(match[3])
                   : 0;
    std::vector<Interval> sounding;
    double sound_from = 0;
    bool silent = false;
    const std::regex event(R"(silence_(start|end): ([\d.]+))");
    // An end at 1.2 followed by a start at 6.4 yields {1.2, 6.4}. A silence starting at 0 adds
    // nothing, because 0 is not above the initial `sound_from`.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), event); it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[2]);
        silent = (*it)[1] == "start";
        if (!silent) sound_from = at;
        else if (at > sound_from) sounding.push_back({sound_from, at});
    }
    // A clip that ends in sound logs no further silence start, so its last passage is closed with
    // the clip's duration.
    if (!silent && sound_from < duration) sounding.push_back({sound_from, duration});
    return sounding;
}

TEST(PremiereSampleClip, ItsSpeechFallsInsideTheSampleTranscriptsCues) {
    const fs::path clip = fs::path(ORVANE_BINARY_DIR) / "resources/resources/sample/Orvane-Sample.mp4";
    ASSERT_TRUE(fs::is_regular_file(clip)) << "scripts/setup makes " << clip;
    double duration = 0;
    const std::vector<Interval> sounding = sounding_intervals(clip, duration);
    EXPECT_GE(duration, 23.0);
    const Interval cues[] = {{1, 7}, {9, 15}, {17, 23}};
    // This has to stop the test, since the loop indexes three entries.
    ASSERT_EQ(sounding.size(), 3u) << "one spoken passage per cue";
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(sounding[i].start, cues[i].start);
        EXPECT_LE(sounding[i].end, cues[i].end);
        EXPECT_GT(sounding[i].end - sounding[i].start, 2.0) << "a sentence is spoken, not a click";
    }
}

}  // namespace
}  // namespace premiere
