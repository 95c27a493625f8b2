// libFuzzer target for the reader of the speech tool's word-timing report: the input is the
// report file as the tool left it. Words that are read keep the reader's promises: finite
// times with end after start, ordered by start, and text that writes out as JSON.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/json.hpp"
#include "media/alignment/word_timings.hpp"

namespace {

void require(bool promise) {
    if (!promise) __builtin_trap();
}

// One report file for the whole run, in a folder of its own.
const std::string& report_path() {
    static const std::string path = [] {
        char folder[] = "/tmp/orvane-word-timings-fuzz-XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        return std::string(folder) + "/alignment-0.wav.json";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int file = ::open(report_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) std::abort();
    for (std::size_t written = 0; written < size;) {
        const ssize_t count = ::write(file, data + written, size - written);
        if (count <= 0) std::abort();
        written += static_cast<std::size_t>(count);
    }
    ::close(file);

    const auto words = media::read_alignment_words(report_path());
    if (!words) return 0;
    require(!words->empty());
    double previous_start = -INFINITY;
    for (const media::AlignmentWord& word : *words) {
        require(std::isfinite(word.start) && std::isfinite(word.end) && word.end > word.start);
        require(word.start >= previous_start);
        previous_start = word.start;
        require(!word.confidence || std::isfinite(*word.confidence));
        require(base::parse_json(base::dump_compact(media::to_json(word))).has_value());
    }
    return 0;
}
