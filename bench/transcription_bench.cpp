// The whole transcription job against the bare extraction of the same track, for an hour
// of audio and a speech tool that answers at once: what the job adds (model check,
// inspection, working folder, pipe readers, events, reading the transcript) should be
// small next to the extraction itself. Target: ratio at most 1.05.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/process/child_process.hpp"
#include "media/transcription/local_transcription.hpp"
#include "media/transcription/speech_audio.hpp"
#include "speech_bench_support.hpp"

using namespace speech_bench;

int main() {
    const fs::path recording = hour_recording();
    BenchApp bench;
    constexpr int kRounds = 5;
    std::vector<double> bare;
    std::vector<double> job;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path output = bench.root / "bare.wav";
        auto start = Clock::now();
        auto extracted = base::run_child(
            {.program = "/usr/bin/ffmpeg", .arguments = media::speech_audio_arguments(recording, 0, output)});
        bare.push_back(seconds_since(start));
        if (!extracted || !extracted->succeeded()) {
            std::fprintf(stderr, "the bare extraction failed\n");
            return 1;
        }
        fs::remove(output);

        start = Clock::now();
        auto result = media::transcribe_local_media(
            bench.app, {recording.string(), "en", 0, "bench-model", "bench-" + std::to_string(round)}, bench.catalogue);
        job.push_back(seconds_since(start));
        if (!result) {
            std::fprintf(stderr, "the job failed: %s\n", result.error().c_str());
            return 1;
        }
        std::printf("round %d: bare extraction %.3f s, whole job %.3f s (%zu bytes of SubRip)\n", round + 1, bare.back(),
                    job.back(), result->srt_text.size());
    }
    std::sort(bare.begin(), bare.end());
    std::sort(job.begin(), job.end());
    // Other work on the machine only ever adds time, so the fastest rounds compare best.
    std::printf("fastest: bare %.3f s, job %.3f s, ratio %.3f (target <= 1.05)\n", bare.front(), job.front(),
                job.front() / bare.front());
    std::printf("median: bare %.3f s, job %.3f s, ratio %.3f\n", bare[kRounds / 2], job[kRounds / 2],
                job[kRounds / 2] / bare[kRounds / 2]);
    return 0;
}
