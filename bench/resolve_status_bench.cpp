// `resolve_status` on the calling thread, as the page polls it every 2 s on the main
// thread, over a bridge folder flooded with 100 clip requests of 2 MB beside the ordinary
// receipts and events of 200 finished jobs. Prints the time of one call and its peak memory.
//
//   bench_resolve_status

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "bridges/resolve/resolve_files.hpp"
#include "bridges/resolve/resolve_status.hpp"
#include "bridges/resolve/resolve_test_support.hpp"
#include "tests/support/peak_memory.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace resolve::test_support;

constexpr int kCalls = 50;

// Counts only the time this thread spends running, so a call that waits for the disk shows a
// larger wall-clock figure than processor figure.
double thread_cpu_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The requests and the finished jobs use different job ids, so no receipt or event here belongs to
// one of the requests. Adding to 100000 keeps the numbers six digits wide, from 100000 to 100199
// for the stories.
void fill(const ResolveHome& home) {
    for (int i = 0; i < 100; ++i) {
        const std::string job = "1700000000-" + std::to_string(100000 + i);
        write_file(home.bridge() / (job + ".source.json"), padded_request(job, resolve::kExchangeFileLimit));
    }
    for (int i = 0; i < 200; ++i) {
        const std::string job = "story-" + std::to_string(100000 + i);
        // The receipt and the event of one job carry the same time, and each job is one second
        // later than the one before: 1700000000 for the first, 1700000199 for the last.
        write_file(home.bridge() / (job + ".receipt.json"),
                   R"({"jobId":")" + job + R"(","message":"Timeline created.","state":"complete","updatedAt":)" +
                       std::to_string(1700000000 + i) + "}");
        write_file(home.bridge() / (job + ".event.json"),
                   R"({"jobId":")" + job + R"(","kind":"timeline","message":"Timeline created.","updatedAt":)" +
                       std::to_string(1700000000 + i) + "}");
    }
}

}  // namespace

int main() {
    ResolveHome home;
    fill(home);
    std::vector<double> milliseconds;
    std::vector<double> cpu_milliseconds;
    std::size_t peak = 0;
    std::size_t answer_bytes = 0;
    // Runs 51 times for 50 kept samples, since call 0 is dropped.
    for (int call = 0; call <= kCalls; ++call) {
        // The peak is reset before each call, otherwise a higher peak from an earlier call or from
        // filling the folder would be counted again.
        testing_support::reset_peak_memory();
        const std::size_t before = testing_support::resident_memory_bytes();
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_milliseconds();
        auto status = resolve::resolve_status(home.install_root());
        if (!status) {
            std::fprintf(stderr, "resolve_status failed: %s\n", status.error().c_str());
            return 1;
        }
        // Turning the answer into JSON text is part of the measured time. The status is moved from
        // here and must not be read afterwards.
        answer_bytes = base::dump_compact(resolve::to_json(std::move(*status))).size();
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpu = thread_cpu_milliseconds() - cpu_start;
        if (call == 0) continue;  // the first call warms the caches
        milliseconds.push_back(elapsed);
        cpu_milliseconds.push_back(cpu);
        const std::size_t call_peak = testing_support::peak_memory_bytes();
        // The sizes are unsigned, so the smaller one is subtracted: with 50 MB before and a peak
        // of 48 MB the growth is 0 instead of wrapping to a huge number.
        peak = std::max(peak, call_peak - std::min(before, call_peak));
    }
    // The median, p95 and maximum below are read by position, which needs ascending order. With 50
    // samples they are indexes 25, 47 and 49.
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(cpu_milliseconds.begin(), cpu_milliseconds.end());
    std::printf("resolve_status over 100 clip requests of 2 MB and 400 small files, %d calls: median %.2f ms, "
                "p95 %.2f ms, max %.2f ms (processor time median %.2f ms)\n",
                kCalls, milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 95 / 100],
                milliseconds.back(), cpu_milliseconds[cpu_milliseconds.size() / 2]);
    std::printf("answer %zu bytes; peak memory above the resident size before a call: %.1f MB\n", answer_bytes,
                static_cast<double>(peak) / 1e6);
    return 0;
}
