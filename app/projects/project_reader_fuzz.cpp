// libFuzzer target for the project reader: the input is a project folder's project.json,
// beside a transcript file and a file outside the folder. A project that is read hands back
// the document unchanged, as valid UTF-8, and a transcript from inside the folder only; the
// save's quick look at a document that loads names the transcript the load read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/projects/project_folders.hpp"
#include "app/projects/transcript_name.hpp"
#include "base/files/utf8.hpp"
#include "base/json.hpp"

namespace {

constexpr const char* kTranscript = "1\n00:00:00,000 --> 00:00:01,000\nInside.\n";
constexpr const char* kOutside = "outside the project";

void require(bool promise) {
    if (!promise) __builtin_trap();
}

void write_whole(const std::string& path, const void* data, std::size_t size) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) std::abort();
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t written = 0; written < size;) {
        const ssize_t count = ::write(file, bytes + written, size - written);
        if (count <= 0) std::abort();
        written += static_cast<std::size_t>(count);
    }
    ::close(file);
}

// `<root>/project` holds transcript.srt; `<root>/secret.srt` lies outside it.
const std::string& project_folder() {
    static const std::string folder = [] {
        char root[] = "/tmp/orvane-project-reader-fuzz-XXXXXX";
        if (::mkdtemp(root) == nullptr) std::abort();
        const std::string project = std::string(root) + "/project";
        if (::mkdir(project.c_str(), 0700) != 0) std::abort();
        write_whole(project + "/transcript.srt", kTranscript, std::string(kTranscript).size());
        write_whole(std::string(root) + "/secret.srt", kOutside, std::string(kOutside).size());
        return project;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = project_folder();
    write_whole(folder + "/project.json", data, size);
    const auto loaded = app::projects::load_project(folder);
    if (!loaded) return 0;
    require(loaded->manifest == std::string(reinterpret_cast<const char*>(data), size));
    require(base::is_valid_utf8(loaded->manifest));
    require(loaded->transcript.find(kOutside) == std::string::npos);
    const auto document = base::parse_json(loaded->manifest);
    require(document && app::projects::transcript_name_in(loaded->manifest) == app::projects::transcript_name_of(*document));
    return 0;
}
