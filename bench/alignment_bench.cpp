// Word alignment of 200 passages over an hour-long recording, first job and the same job
// again. The repeat must start no speech tool and take under 5 % of the first job's time.

#include <cstdio>
#include <vector>

#include "media/alignment/alignment_job.hpp"
#include "speech_bench_support.hpp"

using namespace speech_bench;

int main() {
    const fs::path recording = hour_recording();
    BenchApp bench;
    std::vector<media::TimeSpan> ranges;
    // Passages 3 s long every 18 s: gaps wider than the padding keep them 200 windows.
    for (int i = 0; i < 200; ++i) ranges.push_back({2.0 + 18.0 * i, 5.0 + 18.0 * i});
    const media::AlignmentRequest request{recording.string(), 0, "en", "bench-model", ranges};

    auto start = Clock::now();
    auto first = media::align_local_audio_blocking(bench.app, request, bench.catalogue);
    const double first_seconds = seconds_since(start);
    if (!first) {
        std::fprintf(stderr, "the first job failed: %s\n", first.error().c_str());
        return 1;
    }
    const std::size_t runs_after_first = bench.runs();

    start = Clock::now();
    auto repeat = media::align_local_audio_blocking(bench.app, request, bench.catalogue);
    const double repeat_seconds = seconds_since(start);
    if (!repeat) {
        std::fprintf(stderr, "the repeat job failed: %s\n", repeat.error().c_str());
        return 1;
    }
    std::printf("first job: %.3f s, %zu words, %zu speech-tool run(s)\n", first_seconds, first->words.size(),
                runs_after_first);
    std::printf("repeat job: %.3f s, %zu words, %zu new speech-tool run(s)\n", repeat_seconds, repeat->words.size(),
                bench.runs() - runs_after_first);
    std::printf("repeat / first: %.2f %% (target < 5 %%)\n", 100.0 * repeat_seconds / first_seconds);
    return 0;
}
