/*
 * Compares whole argument lists, so a change in the order of ffmpeg's options fails here as well
 * as a change in their values.
 */
#include "media/transcription/speech_audio.hpp"

#include <gtest/gtest.h>

namespace media {
namespace {

using Arguments = std::vector<std::string>;

TEST(SpeechAudioArguments, AreTheSameExtractionForTranscriptionAndForAWindowOfIt) {
    // The space and dash in the name stay inside one argument, and without a window neither -ss
    // nor -t appears.
    EXPECT_EQ(speech_audio_arguments("/r/take -1.mov", 2, "/c/job/input.wav"),
              (Arguments{"-y", "-i", "file:/r/take -1.mov", "-map", "0:2", "-ar", "16000", "-ac", "1", "-c:a",
                         "pcm_s16le", "/c/job/input.wav"}));
    // The window goes before the input, written with three decimals whatever the locale.
    EXPECT_EQ(speech_audio_arguments("/r/take.mov", 0, "/c/alignment-0.wav", TimeSpan::starting_at(12.5, 3.0004)),
              (Arguments{"-y", "-ss", "12.500", "-t", "3.000", "-i", "file:/r/take.mov", "-map", "0:0", "-ar",
                         "16000", "-ac", "1", "-c:a", "pcm_s16le", "/c/alignment-0.wav"}));
}

}  // namespace
}  // namespace media
