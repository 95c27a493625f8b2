// `premiere_status` on the calling thread, as the page polls it every 1.5 s, over a bridge
// folder of 1,000 entries: unanswered clip requests, answered ones with their answers,
// receipts, stories and the two heartbeats. Each call writes and flushes `desktop.json`.
// Then the flood: 100 clip requests of 2 MB each, and the time and peak memory of one call
// over them beside the bounds the call is built to keep (the main thread, and every page
// command behind it, waits for no longer than that call). Last, a long-used folder as large
// as one call walks: the application's stories and answers, a thousand receipts and one
// new clip request.
//
//   bench_premiere_status [folder]   (default: a folder in the build tree's bench folder)

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files/folder_walk.hpp"
#include "bridges/premiere/exchange_files.hpp"
#include "bridges/premiere/premiere_status.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/peak_memory.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCalls = 200;
constexpr int kFloodRequests = 100;
constexpr int kUsedCalls = 20;
// What one call over the flood is built to stay within.
constexpr double kFloodTimeBoundMilliseconds = 250;
constexpr std::size_t kFloodMemoryBound = 64u * 1024 * 1024;

// Processor time of this thread, which the machine's load does not inflate the way it does
// the wall-clock time.
double thread_cpu_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string job(const char* kind, int number) { return std::string(kind) + "-" + std::to_string(100000 + number); }

// 1,000 entries in all, desktop.json included once the first call has written it.
void fill(const premiere_panel::FolderPanel& panel) {
    panel.beat(premiere::now());
    for (int i = 0; i < 400; ++i) {
        panel.request_clip(premiere_panel::source_request(job("clip", i), "/media/interview-" + std::to_string(i) + ".mov"));
    }
    for (int i = 0; i < 200; ++i) panel.write_raw(job("clip", i) + ".accepted.json", R"({"state":"accepted"})");
    for (int i = 0; i < 300; ++i) panel.write_receipt(job("story", i), "complete", "Sequence created.");
    for (int i = 0; i < 98; ++i) panel.write_raw(job("story", i) + ".story.json", std::string(4000, ' ') + "{}");
}

std::size_t used_entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(ORVANE_BINARY_DIR) / "bench" / "premiere-status";
    fs::remove_all(root);
    testing_support::FakeAppHandle app(root);
    premiere_local::Bridge bridge;
    auto bridge_folder = premiere::root(app);
    if (!bridge_folder) {
        std::fprintf(stderr, "no bridge folder: %s\n", bridge_folder.error().c_str());
        return 1;
    }
    bridge.folder = *bridge_folder;
    premiere_local::LocalBridge local(std::move(bridge));
    premiere_panel::FolderPanel panel(*bridge_folder);
    fill(panel);

    std::vector<double> milliseconds;
    std::vector<double> cpu_milliseconds;
    std::size_t listed = 0;
    for (int call = 0; call <= kCalls; ++call) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_milliseconds();
        auto status = premiere::status(app, local);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpu = thread_cpu_milliseconds() - cpu_start;
        if (!status) {
            std::fprintf(stderr, "premiere_status failed: %s\n", status.error().c_str());
            return 1;
        }
        listed = (*status)["requests"].size() + (*status)["receipts"].size();
        if (call > 0) {  // the first call warms the caches
            milliseconds.push_back(elapsed);
            cpu_milliseconds.push_back(cpu);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(cpu_milliseconds.begin(), cpu_milliseconds.end());
    const auto entries = std::distance(fs::directory_iterator(*bridge_folder), fs::directory_iterator());
    std::printf("premiere_status over %ld entries (%zu listed), %d calls: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                static_cast<long>(entries), listed, kCalls, milliseconds[milliseconds.size() / 2],
                milliseconds[milliseconds.size() * 95 / 100], milliseconds.back());
    std::printf("processor time of the calling thread: median %.2f ms (the rest is waiting, mostly for the flush "
                "of desktop.json)\n",
                cpu_milliseconds[cpu_milliseconds.size() / 2]);

    // The flood, in a folder of its own.
    const fs::path flood_root = root / "flood";
    testing_support::FakeAppHandle flood_app(flood_root);
    auto flood_folder = premiere::root(flood_app);
    if (!flood_folder) return 1;
    premiere_panel::FolderPanel flood(*flood_folder);
    const std::string padding(premiere::kMaxConnectionFileBytes - 1000, ' ');
    for (int i = 0; i < kFloodRequests; ++i) {
        const std::string id = job("flood", i);
        flood.write_raw(id + ".source.json", padding + R"({"jobId":")" + id + R"(","protocol":1})");
    }
    premiere_local::Bridge flood_bridge;
    flood_bridge.folder = *flood_folder;
    premiere_local::LocalBridge flood_local(std::move(flood_bridge));
    testing_support::reset_peak_memory();
    const std::size_t before = testing_support::resident_memory_bytes();
    const auto flood_start = Clock::now();
    auto flooded = premiere::status(flood_app, flood_local);
    const double flood_ms = std::chrono::duration<double, std::milli>(Clock::now() - flood_start).count();
    const std::size_t growth = testing_support::peak_memory_bytes() - std::min(before, testing_support::peak_memory_bytes());
    if (!flooded) {
        std::fprintf(stderr, "premiere_status failed over the flood: %s\n", flooded.error().c_str());
        return 1;
    }
    std::printf("flood of %d clip requests of 2 MB: one call %.1f ms (bound %.0f ms), peak memory growth %.1f MB "
                "(bound %.0f MB), %zu requests listed, at most %zu bytes read\n",
                kFloodRequests, flood_ms, kFloodTimeBoundMilliseconds, static_cast<double>(growth) / (1024.0 * 1024.0),
                static_cast<double>(kFloodMemoryBound) / (1024.0 * 1024.0), (*flooded)["requests"].size(),
                premiere::kMaxListedBytes);

    // The long-used folder, at the walk's cap.
    const fs::path used_root = root / "used";
    testing_support::FakeAppHandle used_app(used_root);
    auto used_folder = premiere::root(used_app);
    if (!used_folder) return 1;
    premiere_panel::FolderPanel used(*used_folder);
    used.beat(premiere::now());
    for (int i = 0; i < 1000; ++i) used.write_receipt(job("story", i), "complete", "Sequence created.");
    // With the heartbeats and the request, the folder holds as many entries as a call walks.
    const std::size_t own_files = base::kMaxWalkedEntries - 1003;
    for (std::size_t i = 0; i < own_files; ++i) {
        const int number = static_cast<int>(i / 2);
        if (i % 2 == 0) used.write_raw(job("story", number) + ".story.json", std::string(2000, ' ') + "{}");
        else used.write_raw(job("clip", number) + ".accepted.json", R"({"state":"accepted"})");
    }
    used.request_clip(premiere_panel::source_request(job("new", 0), "/media/new.mov"));
    premiere_local::Bridge used_bridge;
    used_bridge.folder = *used_folder;
    premiere_local::LocalBridge used_local(std::move(used_bridge));
    std::vector<double> used_milliseconds;
    std::vector<double> used_cpu_milliseconds;
    std::size_t used_listed = 0;
    for (int call = 0; call <= kUsedCalls; ++call) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_milliseconds();
        auto status = premiere::status(used_app, used_local);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpu = thread_cpu_milliseconds() - cpu_start;
        if (!status) return 1;
        used_listed = (*status)["requests"].size();
        if (call > 0) {  // the first call also makes the folder private, once
            used_milliseconds.push_back(elapsed);
            used_cpu_milliseconds.push_back(cpu);
        }
    }
    std::sort(used_milliseconds.begin(), used_milliseconds.end());
    std::sort(used_cpu_milliseconds.begin(), used_cpu_milliseconds.end());
    std::printf("a long-used folder of %zu entries (1,000 receipts, one new request, listed: %zu), %d calls: median "
                "%.2f ms, max %.2f ms (processor time median %.2f ms)\n",
                used_entries(*used_folder), used_listed, kUsedCalls, used_milliseconds[used_milliseconds.size() / 2],
                used_milliseconds.back(), used_cpu_milliseconds[used_cpu_milliseconds.size() / 2]);
    fs::remove_all(root);
    return 0;
}
