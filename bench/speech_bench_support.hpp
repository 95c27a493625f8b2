#pragma once
// Shared by the speech benchmarks: a generated hour-long recording (kept in the build tree
// so that it is made once), and an application with the stand-in speech tool.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/models/model_catalogue.hpp"
#include "media/models/model_digest.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace speech_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/** A 60-minute recording with one AAC track, as interviews usually come. */
inline fs::path hour_recording() {
    const fs::path folder = fs::path(ORVANE_BINARY_DIR) / "bench" / "data";
    const fs::path path = folder / "hour-aac.mka";
    if (fs::exists(path)) return path;
    fs::create_directories(folder);
    std::printf("generating a 60-minute recording (once) ...\n");
    std::fflush(stdout);
    const std::string command =
        "/usr/bin/ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "'sine=frequency=440:sample_rate=48000:duration=3600' -c:a aac -b:a 96k '" +
        (folder / "hour-aac.part.mka").string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the recording\n");
        std::exit(1);
    }
    fs::rename(folder / "hour-aac.part.mka", path);
    return path;
}

/** An application whose resource folder holds ffmpeg, ffprobe and the stand-in speech tool. */
struct BenchApp {
    BenchApp() : app(root.path()) {
        app.set_resource_folder(root / "app");
        const fs::path tools = root / "app" / "resources" / "whisper";
        fs::create_directories(tools);
        fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
        fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
        fs::create_symlink(ORVANE_BINARY_DIR "/tools/whisper-stand-in/whisper-cli-stand-in", tools / "whisper-cli");
        calls = tools / "whisper-cli.calls.jsonl";
        const fs::path model = root / "data" / "com.velquist" / "Whisper" / "ggml-bench.bin";
        testing_support::write_file(model, "a small file that stands in for a speech model\n");
        catalogue = {media::WhisperModel{"bench-model", "ggml-bench.bin", fs::file_size(model),
                                         *media::sha256_file(model), "http://127.0.0.1:9/ggml-bench.bin"}};
    }

    /** How many times the stand-in was started. */
    std::size_t runs() const {
        const std::string log = testing_support::read_file(calls);
        std::size_t lines = 0;
        for (char c : log) lines += c == '\n';
        return lines;
    }

    testing_support::TempFolder root;
    testing_support::FakeAppHandle app;
    fs::path calls;
    media::ModelCatalogue catalogue;
};

}  // namespace speech_bench
