// Verifying a model-sized file: our digest check against `openssl dgst -sha256` on the same
// file, in one run. Both read through the page cache after a warm-up pass, so the figure
// compares hashing and reading, not the disk.
//
//   bench_model_verify [folder]   (default: the build tree's bench folder)

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/process/child_process.hpp"
#include "media/models/model_digest.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kModelBytes = 1'624'555'275;  // the default model's size

bool write_model_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<unsigned char> block(8 << 20);
    std::uint32_t state = 7;
    for (unsigned char& byte : block) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    std::uint64_t left = kModelBytes;
    while (left > 0) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        block[0] = static_cast<unsigned char>(left);  // no two blocks alike
        if (::write(fd, block.data(), piece) != static_cast<ssize_t>(piece)) {
            ::close(fd);
            return false;
        }
        left -= piece;
    }
    return ::close(fd) == 0;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(ORVANE_BINARY_DIR) / "bench";
    fs::create_directories(folder);
    fs::path file = folder / "model-verify-bench.bin";
    std::printf("writing %llu bytes to %s\n", static_cast<unsigned long long>(kModelBytes), file.c_str());
    if (!write_model_file(file)) {
        std::fprintf(stderr, "could not write the test file\n");
        return 1;
    }

    base::ChildOptions openssl;
    openssl.program = "/usr/bin/openssl";
    openssl.arguments = {"dgst", "-sha256", "-r", file.string()};

    auto ours_once = [&](std::string& digest) {
        auto start = Clock::now();
        auto result = media::sha256_file(file);
        double taken = seconds_since(start);
        digest = result ? *result : "error: " + result.error();
        return taken;
    };
    auto openssl_once = [&](std::string& digest) {
        auto start = Clock::now();
        auto outcome = base::run_child(openssl);
        double taken = seconds_since(start);
        digest = outcome && outcome->succeeded() ? outcome->standard_output.substr(0, 64) : "error";
        return taken;
    };

    std::string ours_digest;
    std::string openssl_digest;
    ours_once(ours_digest);  // warm the page cache
    double best_ours = 1e9;
    double best_openssl = 1e9;
    for (int round = 0; round < 3; ++round) {
        best_openssl = std::min(best_openssl, openssl_once(openssl_digest));
        best_ours = std::min(best_ours, ours_once(ours_digest));
    }
    fs::remove(file);

    double gigabytes = static_cast<double>(kModelBytes) / 1e9;
    std::printf("our digest check:      %.3f s (%.2f GB/s)  %s\n", best_ours, gigabytes / best_ours,
                ours_digest.c_str());
    std::printf("openssl dgst -sha256:  %.3f s (%.2f GB/s)  %s\n", best_openssl, gigabytes / best_openssl,
                openssl_digest.c_str());
    std::printf("ratio ours/openssl:    %.3f (target at most 1.1)\n", best_ours / best_openssl);
    if (ours_digest != openssl_digest) {
        std::fprintf(stderr, "the digests differ\n");
        return 1;
    }
    return 0;
}
