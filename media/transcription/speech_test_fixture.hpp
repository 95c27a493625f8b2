#pragma once
// For the speech tests: a temporary application with its own resource folder (Debian's
// ffmpeg and ffprobe, the stand-in speech tool), a small test model with its catalogue
// entry, recordings made with ffmpeg, and the stand-in's scenario and call log.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "media/models/model_catalogue.hpp"
#include "media/models/model_digest.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace media::testing {

namespace fs = std::filesystem;

inline fs::path stand_in_path() { return ORVANE_BINARY_DIR "/tools/whisper-stand-in/whisper-cli-stand-in"; }

/** Runs a shell-free ffmpeg command line made of fixed words; fails the test on error. */
inline void generate(const std::vector<std::string>& arguments) {
    std::string command = "/usr/bin/ffmpeg -nostdin -loglevel error -y";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

/**
 * A recording with a small picture at index 0 and two audio tracks: index 1 lasts 6 s,
 * index 2 lasts `seconds` (so the extracted track can be told apart by its length).
 */
inline fs::path two_track_recording(const fs::path& folder, int seconds = 12) {
    const fs::path path = folder / ("two-tracks-" + std::to_string(seconds) + ".mkv");
    if (fs::exists(path)) return path;
    const std::string length = std::to_string(seconds);
    generate({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=" + length, "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000:duration=6", "-f", "lavfi", "-i",
              "sine=frequency=660:sample_rate=44100:duration=" + length, "-map", "0:v", "-map", "1:a", "-map", "2:a",
              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path.string()});
    return path;
}

class SpeechApp {
public:
    SpeechApp() : app(root.path()) {
        app.set_resource_folder(root / "app");
        tools = root / "app" / "resources" / "whisper";
        fs::create_directories(tools);
        fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");
        fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
        fs::create_symlink(stand_in_path(), tools / "whisper-cli");

        const fs::path model_file = root / "data" / "com.velquist" / "Whisper" / "ggml-test.bin";
        testing_support::write_file(model_file, "a small file that stands in for a speech model\n");
        auto digest = sha256_file(model_file);
        EXPECT_TRUE(digest);
        catalogue = {WhisperModel{"test-model", "ggml-test.bin", fs::file_size(model_file), digest ? *digest : "",
                                  "http://127.0.0.1:9/ggml-test.bin"},
                     WhisperModel{"absent-model", "ggml-absent.bin", 10, std::string(64, '0'),
                                  "http://127.0.0.1:9/ggml-absent.bin"}};
        model_path = model_file;
    }

    /** Writes the stand-in's scenario beside its link in this resource folder. */
    void scenario(const base::Json& settings) const {
        testing_support::write_file(tools / "whisper-cli.scenario.json", settings.dump());
    }

    /** Every run of the stand-in so far: its arguments. */
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> runs;
        const std::string log = testing_support::read_file(tools / "whisper-cli.calls.jsonl");
        std::size_t start = 0;
        for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            runs.push_back(base::Json::parse(log.substr(start, end - start)).get<std::vector<std::string>>());
        }
        return runs;
    }

    /** Waits (at most 30 s) until the stand-in has been started `count` times. */
    bool wait_for_calls(std::size_t count) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (calls().size() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    /** Events of one name, in order. */
    std::vector<base::Json> events(const std::string& name) const {
        std::vector<base::Json> found;
        for (const auto& [event, payload] : app.events()) {
            if (event == name) found.push_back(payload);
        }
        return found;
    }

    fs::path cache() const { return root / "cache" / "com.velquist"; }

    testing_support::TempFolder root;
    testing_support::FakeAppHandle app;
    fs::path tools;
    fs::path model_path;
    ModelCatalogue catalogue;
};

/** A folder of recordings shared by the tests of one executable, made on first use. */
inline const fs::path& media_folder() {
    static testing_support::TempFolder folder;
    return folder.path();
}

}  // namespace media::testing
