/*
 * These tests pin down the arithmetic and texts of a render without running a converter or
 * touching a file. They follow the path a story takes: ranges become frame spans or seconds, those
 * become cuts with sample and frame counts, and the cuts become seek options and filter graphs.
 * Expected graphs and messages are compared as whole strings, so a change of wording or filter
 * order shows up here. The last two tests cover the JSON reader that yields the ranges in the
 * first place.
 */
#include "media/render/render_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/render/render_range.hpp"

namespace media {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(RenderNumbers, AreWrittenWithoutLocaleInTheFormsTheToolsRead) {
    EXPECT_EQ(fixed_nine(10), "10.000000000");
    EXPECT_EQ(fixed_nine(2.52), "2.520000000");
    // One hundred frames at 30000/1001 last 3.33666… seconds, so the ninth digit has to be rounded
    // up to 7, not cut off.
    EXPECT_EQ(fixed_nine(100.0 * 1001 / 30000), "3.336666667");
    EXPECT_EQ(shortest_fixed(25), "25");
    EXPECT_EQ(shortest_fixed(30000.0 / 1001), "29.97002997002997");
    // 1e22 is exactly representable as a double, so the digits are the true value and not an
    // approximation.
    EXPECT_EQ(shortest_fixed(1e22), "10000000000000000000000");  // never an exponent
    EXPECT_EQ(fixed_two(2.581), "2.58");
    EXPECT_EQ(fixed_two(3.5), "3.50");
    EXPECT_EQ(fixed_two(kNaN), "NaN");
}

TEST(RenderFrames, ResolveAsThePageCountsThem) {
    // A range written without a FrameSpan leaves its frames empty, which makes resolve_frames work
    // from the seconds instead.
    struct Case {
        const char* name;
        RenderRange range;
        FrameRate fps;
        FrameSpan frames;
    };
    // Worked rows: 10.02 × 25 = 250.5 goes down to 250 and 10.03 × 25 = 250.75 goes up to 251. For
    // frames -5 to -10 the start is raised to 0, but the end only to -5 + 1 = -4, so a span can
    // end before it starts. At 30000/1001, seconds 1 and 2 are frames 29.97 and 59.94, giving 29
    // and 60.
    const Case cases[] = {
        {"given frames win over seconds", {{10, 12.52}, FrameSpan{250, 313}}, 25, {250, 313}},
        {"seconds round outwards to whole frames", {{10.02, 10.03}}, 25, {250, 251}},
        {"equal frames become one frame", {{4, 4.04}, FrameSpan{100, 100}}, 25, {100, 101}},
        {"a negative start counts from 0", {{-1, 1}}, 25, {0, 25}},
        {"the end rule uses the unraised start", {{0, 1}, FrameSpan{-5, -10}}, 25, {0, -4}},
        {"a huge start saturates", {{1e300, 2e300}}, 25,
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()}},
        {"29.97 seconds to frames", {{1.0, 2.0}}, 30000.0 / 1001, {29, 60}},
        // Seconds × rate lands a hair beside a frame boundary; the boundary is meant.
        {"a start a hair below its frame (1.16 × 25)", {{1.16, 2.0}}, 25, {29, 50}},
        {"an end a hair above its frame (0.28 × 25)", {{0, 0.28}}, 25, {0, 7}},
        {"frames counted at the rate as given", {{600 / 29.97, 610 / 29.97}}, 29.97, {600, 610}},
        {"a long recording's boundary", {{3599.96, 7199.96}}, 25, {89999, 179999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameSpan frames = resolve_frames(c.range, c.fps);
        EXPECT_EQ(frames.start, c.frames.start);
        EXPECT_EQ(frames.end, c.frames.end);
    }
}

TEST(RenderFrames, RateThatIsNotAPositiveNumberMeans25) {
    // Infinity and NaN matter as much as zero: a test for "above 0" alone would let positive
    // infinity through.
    for (double requested : {0.0, -24.0, kInfinity, -kInfinity, kNaN}) {
        EXPECT_EQ(effective_frame_rate(requested), FrameRate{25.0}) << requested;
    }
    EXPECT_EQ(effective_frame_rate(30000.0 / 1001), FrameRate{30000.0 / 1001});
}

TEST(RenderFrames, DecimalNtscRatesAreLaidOnTheExactGrid) {
    struct Case {
        double rate;
        double grid;
    };
    // The 0.01 tolerance is probed from both sides: 29.961 lies about 0.009 from 30000/1001 and
    // moves to it, while 29.959 lies about 0.011 away and stays. The whole rates 24, 30 and 60 are
    // at least 0.02 from their neighbours, so they must come back unchanged.
    const Case cases[] = {
        {23.976, 24000.0 / 1001}, {29.97, 30000.0 / 1001}, {59.94, 60000.0 / 1001},
        {30000.0 / 1001, 30000.0 / 1001}, {29.961, 30000.0 / 1001}, {29.959, 29.959},
        {24, 24}, {25, 25}, {30, 30}, {60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(frame_grid_rate(FrameRate{c.rate}), FrameRate{c.grid});
    }
}

TEST(RenderFrames, ExpectedDurationsAreSumsInStoryOrder) {
    EXPECT_DOUBLE_EQ(expected_audio_seconds({{10, 12.5}, {20, 21}}), 3.5);
    EXPECT_DOUBLE_EQ(expected_audio_seconds({{-1, 1}}), 2.0);  // a negative start keeps its length
    // 63 frames and 1 frame at 25 per second: 63 ÷ 25 = 2.52 and 1 ÷ 25 = 0.04.
    EXPECT_DOUBLE_EQ(expected_video_seconds({{250, 313}, {0, 1}}, FrameRate{25}), 2.52 + 0.04);
}

// Reduces cuts to their sample counts, so a test can compare a whole story in one expectation.
std::vector<std::int64_t> samples_of(const std::vector<SourceCut>& cuts) {
    std::vector<std::int64_t> samples;
    for (const SourceCut& cut : cuts) samples.push_back(cut.samples.count);
    return samples;
}

TEST(RenderCuts, EveryCutLandsOnTheSampleNearestItsStoryTime) {
    // One frame at 30000/1001 is 1601.6 samples: rounding each passage alone would gain
    // 0.4 samples per cut; the story's boundaries 1601.6, 3203.2… round one by one.
    const FrameRate ntsc{30000.0 / 1001};
    const std::vector<FrameSpan> frames{{10, 11}, {50, 51}, {20, 21}, {0, 1}, {90, 91}};
    // The running boundaries round to 1602, 3203, 4805, 6406 and 8008, and each cut gets the
    // difference of its neighbours. Which frames are read has no influence, only how many and in
    // what order.
    EXPECT_EQ(samples_of(video_cuts(frames, ntsc)), (std::vector<std::int64_t>{1602, 1601, 1602, 1601, 1602}));
    EXPECT_EQ(samples_of(video_cuts({{250, 313}, {0, 1}}, FrameRate{25})), (std::vector<std::int64_t>{120960, 1920}));
    // The ends fall at 48000.48, 96000.96 and 144001.44 samples, rounded to 48000, 96001 and
    // 144001. The middle cut therefore takes the extra sample, though all three passages are
    // equally long.
    EXPECT_EQ(samples_of(audio_cuts({{0, 1.00001}, {5, 6.00001}, {7, 8.00001}})),
              (std::vector<std::int64_t>{48000, 48001, 48000}));
}

TEST(RenderCuts, VideoCutsStartOnTheirFrameOfTheGridAndReadALeadBeforeIt) {
    // Frame 600 begins at 600 × 1001 ÷ 30000 = 20.02 s, so its input seeks to 19.92 and reads 0.1
    // s more. Frame 1 begins at about 0.0334 s, less than the usual lead, so its input starts at 0
    // and reads 0.0334 + 0.0667 = 0.1001 s.
    const std::vector<SourceCut> cuts = video_cuts({{600, 610}, {1, 3}}, FrameRate{30000.0 / 1001});
    EXPECT_EQ(fixed_nine(cuts[0].read.start), "20.020000000");
    EXPECT_EQ(fixed_nine(cuts[0].read.duration()), "0.333666667");
    EXPECT_EQ(cuts[0].frames, Frames{10});
    // The lead never reaches before the recording's start.
    EXPECT_EQ(seeked_inputs(cuts, "file:/s.mov"),
              (std::vector<std::string>{"-ss", "19.920000000", "-t", "0.433666667", "-i", "file:/s.mov", "-ss",
                                        "0.000000000", "-t", "0.100100000", "-i", "file:/s.mov"}));
}

TEST(RenderGraphs, AudioPiecesReadEachPassageFromItsOwnInput) {
    const std::vector<SourceCut> cuts = audio_cuts({{10, 12.5}, {20, 21}});
    // Trimming caps a passage that decodes too long and padding fills one that decodes too short
    // with silence, so both carry the same count: 2.5 s × 48000 = 120000.
    EXPECT_EQ(audio_graph(cuts, 1),
              "[0:1]asetpts=PTS-STARTPTS,aresample=48000,atrim=end_sample=120000,apad=whole_len=120000[a0];"
              "[1:1]asetpts=PTS-STARTPTS,aresample=48000,atrim=end_sample=48000,apad=whole_len=48000[a1];"
              "[a0][a1]concat=n=2:v=0:a=1[a]");
    // With no stream chosen the label falls back to the input's first audio stream. A single
    // passage still goes through concat, so the output pad is [a] whatever the number of cuts.
    EXPECT_EQ(audio_graph(audio_cuts({{10, 12.5}}), std::nullopt),
              "[0:a:0]asetpts=PTS-STARTPTS,aresample=48000,atrim=end_sample=120000,apad=whole_len=120000[a0];"
              "[a0]concat=n=1:v=0:a=1[a]");
    EXPECT_EQ(seeked_inputs(cuts, "file:/r/source.mov"),
              (std::vector<std::string>{"-ss", "10.000000000", "-t", "2.500000000", "-i", "file:/r/source.mov",
                                        "-ss", "20.000000000", "-t", "1.000000000", "-i", "file:/r/source.mov"}));
}

TEST(RenderCuts, SoundIsReadInStretchesThatHoldEveryCut) {
    // Stretches are listed in recording order but places in story order, one per range, so the two
    // lists can differ in length.
    struct Case {
        const char* name;
        std::vector<RenderRange> ranges;
        double gap_seconds;
        struct Stretch {
            double seek;
            double duration;  // read from there
            std::int64_t samples;
        };
        std::vector<Stretch> stretches;
        std::vector<StretchPlace> places;
    };
    // In the first row the pauses are 9 s and 8 s, within the allowed 10, so one stretch runs from
    // 10 to 31 and the passage at 30 lies 20 s into it. With 5 allowed the same pauses split it in
    // three. In the overlap row the passage at 7.5 lies 5.5 s after the start at 2, or 264000
    // samples. In the last row -1 to 1 is read as 0 to 2, and the pause up to 3 equals the limit,
    // which still joins.
    const Case cases[] = {
        {"close passages backwards in the recording", {{30, 31}, {20, 22}, {10, 11}}, 10,
         {{10, 21.001, 21 * 48000}}, {{0, 20 * 48000}, {0, 10 * 48000}, {0, 0}}},
        {"a gap wider than allowed", {{10, 11}, {20, 22}, {30, 31}}, 5,
         {{10, 1.001, 48000}, {20, 2.001, 96000}, {30, 1.001, 48000}}, {{0, 0}, {1, 0}, {2, 0}}},
        // The longer passage sets the stretch's end; the one inside it is read once.
        {"passages that overlap", {{5, 6}, {2, 8}, {7.5, 9}}, 0, {{2, 7.001, 7 * 48000}},
         {{0, 3 * 48000}, {0, 0}, {0, 264000}}},
        {"the same passage twice, from 0", {{0, 0.5}, {0, 0.5}}, 0, {{0, 0.501, 24000}}, {{0, 0}, {0, 0}}},
        {"a negative start keeps its length", {{-1, 1}, {3, 4}}, 1, {{0, 4.001, 4 * 48000}}, {{0, 0}, {0, 3 * 48000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundStretches read = sound_stretches(audio_cuts(c.ranges), c.gap_seconds);
        // The sizes are asserted, not just expected, because the loops index both lists and a
        // mismatch would read past the end.
        ASSERT_EQ(read.stretches.size(), c.stretches.size());
        for (std::size_t i = 0; i < c.stretches.size(); ++i) {
            EXPECT_DOUBLE_EQ(read.stretches[i].read.start, c.stretches[i].seek) << i;
            EXPECT_NEAR(read.stretches[i].read.duration(), c.stretches[i].duration, 1e-9) << i;
            // The sample count leaves out the extra millisecond that the read duration includes.
            EXPECT_EQ(read.stretches[i].samples.count, c.stretches[i].samples) << i;
        }
        ASSERT_EQ(read.places.size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(read.places[i].stretch, c.places[i].stretch) << i;
            EXPECT_EQ(read.places[i].offset.count, c.places[i].offset.count) << i;
        }
    }
}

TEST(RenderGraphs, NegativeAudioStartSeeksFromZeroForTheFullLength) {
    const SourceCut cut = audio_cuts({{-0.5, 2}}).front();
    // The passage shifts to 0 to 2.5 and isn't clipped to 0 to 2, so the sound keeps the length
    // the story has planned for it.
    EXPECT_EQ(cut.read, (TimeSpan{0.0, 2.5}));
    EXPECT_EQ(cut.samples.count, 120000);
}

TEST(RenderGraphs, VideoPiecesCutWholeFramesAtTheExportRate) {
    const std::vector<SourceCut> cuts = video_cuts({{250, 313}}, FrameRate{25});
    // Frame 250 at 25 per second is 10 s. The 0.1 s lead moves the seek to 9.9 and lengthens the
    // read from 2.52 to 2.62.
    EXPECT_EQ(seeked_inputs(cuts, "file:/s.mp4", {"-threads", "2"}),
              (std::vector<std::string>{"-threads", "2", "-ss", "9.900000000", "-t", "2.620000000", "-i",
                                        "file:/s.mp4"}));
    // Setpts takes off the lead and half a source frame, and rounding up in fps then picks the
    // nearest source frame, the later one at a tie. If the source rate is unknown, the half frame
    // is left out. The commas inside the expression are escaped, as a bare one would end the
    // filter. In the sound, the lead is 0.1 × 48000 = 4800 samples, so the trim ends at 4800 +
    // 120960 = 125760, and timestamps restart at 0 before padding.
    EXPECT_EQ(video_graph(cuts, FrameRate{25}, std::nullopt),
              "[0:v:0]settb=AVTB,setpts=PTS-(0.100000000+if(isnan(FR)\\,0\\,0.5/FR))/TB,fps=25:round=up:start_time=0,"
              "tpad=stop_mode=clone:stop=63,trim=end_frame=63[v0];[v0]concat=n=1:v=1:a=0[v];"
              "[0:a:0]asetpts=PTS-STARTPTS,aresample=48000,atrim=start_sample=4800:end_sample=125760,"
              "asetpts=PTS-STARTPTS,apad=whole_len=120960[a0];[a0]concat=n=1:v=0:a=1[a]");
    const FrameRate ntsc{30000.0 / 1001};
    // The first cut starts at frame 0 and has no lead, so its sound needs neither a start_sample
    // nor a second timestamp reset. Its 30 frames are 48048 samples; the 31st ends at 49649.6,
    // rounded to 49650, which leaves 1602 for the second cut.
    EXPECT_EQ(video_graph(video_cuts({{0, 30}, {100, 101}}, ntsc), ntsc, 2),
              "[0:v:0]settb=AVTB,setpts=PTS-(0.000000000+if(isnan(FR)\\,0\\,0.5/FR))/TB,"
              "fps=29.97002997002997:round=up:start_time=0,tpad=stop_mode=clone:stop=30,trim=end_frame=30[v0];"
              "[1:v:0]settb=AVTB,setpts=PTS-(0.100000000+if(isnan(FR)\\,0\\,0.5/FR))/TB,"
              "fps=29.97002997002997:round=up:start_time=0,tpad=stop_mode=clone:stop=1,trim=end_frame=1[v1];"
              "[v0][v1]concat=n=2:v=1:a=0[v];"
              "[0:2]asetpts=PTS-STARTPTS,aresample=48000,atrim=end_sample=48048,apad=whole_len=48048[a0];"
              "[1:2]asetpts=PTS-STARTPTS,aresample=48000,atrim=start_sample=4800:end_sample=6402,"
              "asetpts=PTS-STARTPTS,apad=whole_len=1602[a1];"
              "[a0][a1]concat=n=2:v=0:a=1[a]");
}

TEST(RenderInputs, QuickTimeFilesAreKnownByTheirFirstBox) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        bool quicktime;
    };
    // The s suffix keeps the embedded zero bytes, which would otherwise end the string. The
    // literal is split before "ftyp" because f is a hex digit and would be taken into the escape.
    const Case cases[] = {
        {"\0\0\0\x20" "ftypisom"s, true},  // MP4
        {"\0\0\0\x14" "ftypqt  "s, true},  // MOV
        {"\0\0\0\x08" "wide\0\0"s, true},  // QuickTime without a type box
        {"\0\0\x10\0moov"s, true},
        {"\x47\x40\0\x10\0\0\xb0\x0d"s, false},  // MPEG transport stream
        {"\x1a\x45\xdf\xa3\x9f\x42\x86\x81"s, false},  // Matroska
        {"RIFF\0\0\0\0"s, false},
        {"\0\0\0\x20" "fty"s, false},  // too short to tell
    };
    for (const Case& c : cases) {
        // Skips the four size bytes to show the box type. Every row needs at least four bytes, as
        // substr throws when its start lies beyond the end.
        SCOPED_TRACE(c.bytes.substr(4));
        EXPECT_EQ(starts_like_quicktime(c.bytes), c.quicktime);
    }
}

TEST(RenderGraphs, BatchesKeepStoryOrder) {
    using Groups = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(batches(5, 2), (Groups{{0, 1}, {2, 3}, {4}}));
    EXPECT_EQ(batches(3, 8), (Groups{{0, 1, 2}}));
    // A group size of 0 acts as 1, so every index is still handed out.
    EXPECT_EQ(batches(2, 0), (Groups{{0}, {1}}));
}

TEST(RenderFiles, PartialFileReplacesTheExtension) {
    EXPECT_EQ(partial_path("/out/story.wav", "partial.wav"), "/out/story.partial.wav");
    EXPECT_EQ(partial_path("/out/story.mp4", "partial.mp4"), "/out/story.partial.mp4");
    EXPECT_EQ(partial_path("/out/story", "partial.mp4"), "/out/story.partial.mp4");
    // Only the last extension gives way; the ".2" belongs to the name and has to survive.
    EXPECT_EQ(partial_path("/out/take.2.mov", "partial.mp4"), "/out/take.2.partial.mp4");
}

TEST(RenderValidation, DurationsWithinTheToleranceOnly) {
    EXPECT_TRUE(check_audio_duration(3.55, 3.5));
    EXPECT_EQ(check_audio_duration(3.65, 3.5).error(), "The finished audio could not be validated.");
    // Zero is within 0.1 s of 0.05, so the tolerance alone would accept an empty file; the rule
    // that a duration is above 0 refuses it.
    EXPECT_EQ(check_audio_duration(0, 0.05).error(), "The finished audio could not be validated.");

    // The tolerance at 25 frames per second is 0.04 + 1024 ÷ 48000 ≈ 0.0613 s, so 0.061 passes
    // here and 0.062 is refused below.
    EXPECT_TRUE(check_video_duration(2.52 + 0.061, 2.52, FrameRate{25}));
    EXPECT_EQ(check_video_duration(0, 2.52, FrameRate{25}).error(), "The rendered video could not be validated.");
    EXPECT_EQ(check_video_duration(2.52 + 0.062, 2.52, FrameRate{25}).error(),
              "The finished video is 2.58s but the resolved frame timeline is 2.52s. The export was kept out of "
              "your folder because FFmpeg changed segment timing; try a constant-frame-rate source or contact "
              "support with this message.");
    EXPECT_FALSE(check_video_duration(kInfinity, 2.52, FrameRate{25}));
}

TEST(RenderRangeReader, AcceptsObjectsAndFourElementArrays) {
    struct Case {
        const char* json;
        RenderRange range;
    };
    const Case cases[] = {
        {R"({"start":10,"end":12.5})", {{10, 12.5}}},
        {R"({"start":10,"end":12.5,"startFrame":250,"endFrame":313,"extra":"ignored"})",
         {{10, 12.5}, FrameSpan{250, 313}}},
        {R"([1.5,2,null,null])", {{1.5, 2}}},
        {R"([1,2,25,50])", {{1, 2}, FrameSpan{25, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = read_render_range(base::Json::parse(c.json));
        // Stops the test on a refused range, since the lines after it dereference the result.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->seconds.start, c.range.seconds.start);
        EXPECT_EQ(read->seconds.end, c.range.seconds.end);
        EXPECT_EQ(read->frames, c.range.frames);
    }
}

TEST(RenderRangeReader, RefusesWhatTheJsonReaderRefuses) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Reasons are matched word for word. The row with 1.5 also lacks an end frame, yet the type
    // error is reported, because both frames are read before they are checked as a pair. In the
    // row with -3 the null counts as absent; the negative number itself is acceptable.
    const Case cases[] = {
        {R"({"end":2})", "missing field `start`"},
        {R"({"start":"1","end":2})", "invalid type: string \"1\", expected f64"},
        {R"({"start":1,"end":2,"startFrame":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"start":1,"end":2,"endFrame":"9"})", "invalid type: string \"9\", expected i64"},
        {R"({"start":1,"end":2,"endFrame":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {R"([1,2,null])", "invalid length 3, expected struct RenderRange with 4 elements"},
        {R"([1,2,null,null,null])", "invalid length 5, expected fewer elements in array"},
        {R"("10-12")", "invalid type: string \"10-12\", expected struct RenderRange"},
        // A range's frames are its first and its end frame, or none.
        {R"({"start":1,"end":2,"startFrame":null,"endFrame":-3})", "`startFrame` and `endFrame` go together"},
        {R"([1,2,25,null])", "`startFrame` and `endFrame` go together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = read_render_range(base::Json::parse(c.json));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.reason);
    }
}

}  // namespace
}  // namespace media
