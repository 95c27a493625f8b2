/*
 * Turns chosen passages of a recording into timed words with ffmpeg and whisper-cli. Ranges from a
 * JSON request become padded windows, and a hash of the file's facts, the settings and those
 * windows names a cache folder. The job then runs in a fixed order: check the source, open the
 * folder, cut audio for windows without a readable report, run the speech tool once over those,
 * and merge the reports. A Job carries the state between steps, but the report files on disk
 * decide what is done. Failures return early and leave the folder for a later call.
 */
#include "media/alignment/alignment_job.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "base/crypto/sha256.hpp"
#include "base/job_stop.hpp"
#include "base/files/atomic_write.hpp"
#include "base/files/utf8.hpp"
#include "base/json_fields.hpp"
#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "base/resource_tools.hpp"
#include "media/models/speech_models.hpp"
#include "media/converter/converter_run.hpp"
#include "media/transcription/speech_audio.hpp"

namespace media {

namespace fs = std::filesystem;

namespace {

// Added on both sides of a range, so two ranges up to 1.5 s apart end up in one window.
constexpr double kPaddingSeconds = 0.75;

// Appends eight bytes, lowest first, whatever the byte order of the machine: 258 becomes 02 01 and
// then six zero bytes. The fixed width keeps neighbouring numbers in the hashed key from running
// into each other.
void append_u64(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Hashes the exact bit pattern instead of printed digits, so no rounding can make two different
// times look alike. memcpy is the defined way to read a double's bits as an integer.
void append_f64(std::string& bytes, double value) {
    std::uint64_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    append_u64(bytes, pattern);
}

// Wording for an array of the wrong size, such as "invalid length 4, expected struct
// AlignmentRequest with 5 elements".
std::string invalid_length(std::size_t length, std::string_view record, std::size_t expected) {
    return "invalid length " + std::to_string(length) + ", expected struct " + std::string(record) + " with " +
           std::to_string(expected) + " elements";
}

void emit_progress(base::AppHandle& app, double percent, const std::string& stage) {
    app.emit(kAlignmentProgressEvent, base::Json{{"percent", percent}, {"stage", stage}});
}

std::size_t complete_windows(const AlignmentJobManifest& manifest) {
    return static_cast<std::size_t>(
        std::count_if(manifest.windows.begin(), manifest.windows.end(), [](const auto& window) { return window.complete; }));
}

// Maps finished windows onto 15 to 95 percent, between the 5 of preparation and the closing 100.
// With 1 of 3 done it sends 1/3 * 80 + 15 = 41.67 and the text "2/3", the window now being worked
// on; min() holds the text at "3/3" once all are done. The total must not be zero, which open_job
// ensures by refusing a job without windows.
void emit_checking(base::AppHandle& app, std::size_t done, std::size_t total) {
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 80.0 + 15.0;
    const std::size_t shown = std::min(done + 1, total);
    emit_progress(app, percent, "Checking passage timing " + std::to_string(shown) + "/" + std::to_string(total));
}

}  // namespace

// Reads the numbers without judging them: an empty or reversed range passes here and is dropped
// later by alignment_windows. OV_TRY hands the first failed read back to the caller as this
// function's error.
base::Result<TimeSpan> read_alignment_range(const base::Json& value) {
    if (value.is_array()) {
        if (value.size() != 2) return base::error(invalid_length(value.size(), "AlignmentRange", 2));
        return TimeSpan{OV_TRY(base::read_number(value[0])), OV_TRY(base::read_number(value[1]))};
    }
    const base::Fields fields = OV_TRY(base::Fields::record(value, "AlignmentRange"));
    return TimeSpan{OV_TRY(fields.number("start")), OV_TRY(fields.number("end"))};
}

base::Result<AlignmentRequest> read_alignment_request(const base::Json& value) {
    // Serves the array form below; the object form gets the same result through fields.list. One
    // bad range fails the whole list.
    const auto read_ranges = [](const base::Json& list) -> base::Result<std::vector<TimeSpan>> {
        if (!list.is_array()) return base::error(base::invalid_type(list, "a sequence"));
        std::vector<TimeSpan> ranges;
        for (const base::Json& item : list) ranges.push_back(OV_TRY(read_alignment_range(item)));
        return ranges;
    };
    // The array form is positional: source path, audio stream, language, model, ranges. The order
    // has to match the members of AlignmentRequest, because the values fill the struct by
    // position.
    if (value.is_array()) {
        if (value.size() != 5) return base::error(invalid_length(value.size(), "AlignmentRequest", 5));
        return AlignmentRequest{OV_TRY(base::read_text(value[0])), OV_TRY(base::read_unsigned_integer(value[1])),
                                OV_TRY(base::read_text(value[2])), OV_TRY(base::read_text(value[3])),
                                OV_TRY(read_ranges(value[4]))};
    }
    const base::Fields fields = OV_TRY(base::Fields::record(value, "AlignmentRequest"));
    AlignmentRequest request;
    request.source_path = OV_TRY(fields.text("sourcePath"));
    request.audio_stream = OV_TRY(fields.unsigned_integer("audioStream"));
    request.language = OV_TRY(fields.text("language"));
    request.model = OV_TRY(fields.text("model"));
    request.ranges = OV_TRY(fields.list<TimeSpan>("ranges", read_alignment_range));
    return request;
}

base::Json to_json(const AlignmentResponse& response) {
    base::Json words = base::Json::array();
    for (const AlignmentWord& word : response.words) words.push_back(to_json(word));
    // Keys come out in the order they are assigned here, and the tests compare the start of the
    // written text, so moving a line changes the output.
    base::Json json = base::Json::object();
    json["version"] = response.version;
    json["sourcePath"] = response.source_path;
    json["audioStream"] = response.audio_stream;
    json["language"] = response.language;
    json["model"] = response.model;
    json["words"] = std::move(words);
    json["createdAt"] = response.created_at;
    return json;
}

base::Json to_json(const AlignmentJobManifest& manifest) {
    base::Json windows = base::Json::array();
    for (const AlignmentJobWindow& window : manifest.windows) {
        base::Json entry = base::Json::object();
        entry["start"] = window.seconds.start;
        entry["end"] = window.seconds.end;
        entry["outputPath"] = window.output_path;
        entry["complete"] = window.complete;
        entry["wordCount"] = window.word_count;
        windows.push_back(std::move(entry));
    }
    base::Json json = base::Json::object();
    json["algorithmVersion"] = kAlignmentVersion;
    json["sourcePath"] = manifest.source_path;
    json["sourceBytes"] = manifest.source_bytes;
    json["sourceModifiedUnixSeconds"] = manifest.source_modified_unix_seconds;
    json["audioStream"] = manifest.audio_stream;
    json["language"] = manifest.language;
    json["model"] = manifest.model;
    json["windows"] = std::move(windows);
    return json;
}

// Pads first and merges afterwards, so closeness is judged on padded edges. Ranges 10-20 and
// 20.5-30 become 9.25-20.75 and 19.75-30.75, which overlap and give 9.25-30.75. With 22-30 the
// second starts at 21.25, after 20.75, and stays apart. The result is sorted and its windows do
// not touch; it is empty when no range is usable.
std::vector<TimeSpan> alignment_windows(const std::vector<TimeSpan>& ranges) {
    constexpr TimeSpan kRecording{0, std::numeric_limits<double>::infinity()};
    std::vector<TimeSpan> padded;
    for (const TimeSpan& range : ranges) {
        // Dropping improper ranges before the sort also keeps NaN out of the comparison, which
        // needs a consistent order. Clamping stops a range near the beginning from starting below
        // zero: 0.3-2 becomes 0-2.75.
        if (range.is_proper()) padded.push_back(range.padded_by(kPaddingSeconds).clamped_to(kRecording));
    }
    std::stable_sort(padded.begin(), padded.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<TimeSpan> windows;
    for (const TimeSpan& window : padded) {
        // Sorted by start, so a window that starts by the end of the last one joins it.
        if (!windows.empty() && window.start <= windows.back().end) {
            // The earlier window may already reach further than the new one, as with 10-30 and
            // 12-14, so the longer end has to be kept.
            windows.back() = windows.back().extended_by(window);
        } else {
            windows.push_back(window);
        }
    }
    return windows;
}

// Hashes the finished windows and not the ranges as given, so the same passages in another order
// find the same folder. File size and modification time give an edited recording a new key, and
// the version string separates results of different algorithm versions. Changing the order or
// width of anything appended here makes existing job folders unreachable.
std::string alignment_job_key(const AlignmentRequest& request, std::uint64_t source_bytes,
                              std::uint64_t source_modified_unix_seconds, const std::vector<TimeSpan>& windows) {
    std::string bytes = request.source_path;
    append_u64(bytes, source_bytes);
    append_u64(bytes, source_modified_unix_seconds);
    append_u64(bytes, request.audio_stream);
    bytes += request.language;
    bytes += request.model;
    bytes += kAlignmentVersion;
    for (const TimeSpan& window : windows) {
        append_f64(bytes, window.start);
        append_f64(bytes, window.end);
    }
    return base::sha256_hex(bytes);
}

void save_alignment_job_manifest(const fs::path& path, const AlignmentJobManifest& manifest) {
    // The manifest only records the job's progress for diagnosis and is never read back: a
    // write that fails must not fail the alignment.
    (void)base::write_file_atomically(path, base::dump_indented(to_json(manifest), 2));
}

// Uses the catalogue from whisper_models() and the default timing of the longer overload: one look
// per second and a limit of eight hours.
base::Result<AlignmentResponse> align_local_audio_blocking(base::AppHandle& app, const AlignmentRequest& request) {
    return align_local_audio_blocking(app, request, whisper_models());
}

namespace {

// The recording and the model as the job found them.
struct CheckedSource {
    fs::path model;
    std::uint64_t bytes = 0;
    std::uint64_t modified_unix_seconds = 0;
};

// The job folder and what is known of each window in it.
struct Job {
    // windows, manifest.windows and reports share one index, which is also the number in the file
    // names. open_job fills the first; extract_windows appends to the other two as it goes, so
    // they are shorter if it returns early.
    std::vector<TimeSpan> windows;
    fs::path folder;
    fs::path manifest_path;
    AlignmentJobManifest manifest;
    std::vector<fs::path> reports;  // each window's word report, written by the speech tool

    fs::path audio(std::size_t window) const { return folder / ("alignment-" + std::to_string(window) + ".wav"); }
    void save() const { save_alignment_job_manifest(manifest_path, manifest); }
};

// The recording is a regular file with the requested audio track and the model is installed.
base::Result<CheckedSource> check_source(base::AppHandle& app, const AlignmentRequest& request,
                                         const ModelCatalogue& catalogue) {
    static constexpr const char* kNotFound =
        "The recording could not be found. Choose it again before checking cut timing.";
    struct stat status {};
    // A path with a zero byte inside would be cut short by c_str(), and stat would then look at a
    // different file than the one named, so it is refused first.
    if (request.source_path.find('\0') != std::string::npos || ::stat(request.source_path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return base::error(kNotFound);
    }

    CheckedSource source;
    source.model =
        OV_TRY(check_speech_input(app, request.model, request.source_path, request.audio_stream, catalogue)).model;

    // The size and time for the key are read again after the input check, so they describe the
    // file as it is when that check has ended.
    if (::stat(request.source_path.c_str(), &status) != 0) return base::error(base::os_error_text(errno));
    source.bytes = static_cast<std::uint64_t>(status.st_size);
    // A modification time before 1970 is negative and would wrap to a huge unsigned number; it is
    // stored as 0.
    source.modified_unix_seconds = status.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(status.st_mtim.tv_sec) : 0;
    return source;
}

// The job's windows and its folder in the cache, named by everything that decides its result.
base::Result<Job> open_job(base::AppHandle& app, const AlignmentRequest& request, const CheckedSource& source) {
    Job job;
    job.windows = alignment_windows(request.ranges);
    // Refused before the folder is made. Later steps rely on at least one window, among them the
    // division in emit_checking.
    if (job.windows.empty()) return base::error("This version has no usable passages to check for word timing.");

    const std::string key = alignment_job_key(request, source.bytes, source.modified_unix_seconds, job.windows);
    const fs::path cache = OV_TRY(app.cache_folder());
    job.folder = cache / "alignment-jobs" / key;
    std::error_code failure;
    // A folder that already exists is no error here; that is how a repeated request gets back to
    // its earlier reports.
    fs::create_directories(job.folder, failure);
    if (failure) return base::error(base::os_error_text(failure));
    job.manifest_path = job.folder / "job.json";
    job.manifest = AlignmentJobManifest{request.source_path, source.bytes,     source.modified_unix_seconds,
                                        request.audio_stream, request.language, request.model,
                                        {}};
    return job;
}

// Cuts out the audio of every window that has no word report yet; returns those windows.
base::Result<std::vector<std::size_t>> extract_windows(base::AppHandle& app, const AlignmentRequest& request,
                                                       Job& job) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < job.windows.size(); ++i) {
        // The report's name is the audio file's name plus ".json", and the later steps look for
        // the tool's result under exactly this path. It has to stay in step with Job::audio.
        const fs::path report = job.folder / ("alignment-" + std::to_string(i) + ".wav.json");
        job.reports.push_back(report);
        // A readable report is the sole proof that a window is done. Audio left by an earlier run
        // without a report is cut again.
        auto words = read_alignment_words(report);
        job.manifest.windows.push_back(
            {job.windows[i], base::repair_utf8(report.string()), words.has_value(), words ? words->size() : 0});
        if (words) continue;
        if (base::stop_requested()) {
            job.save();
            return base::error(std::string(base::kJobStoppedText));
        }

        // Looked up only once a window needs cutting, so a job whose reports are all present works
        // without ffmpeg.
        const fs::path ffmpeg = OV_TRY(base::tool(app, "ffmpeg"));
        const RunEnd extracted =
            run_converter(ffmpeg, speech_audio_arguments(request.source_path, request.audio_stream, job.audio(i), job.windows[i]));
        // The first two cases are operating system failures and pass its text on. Failed means the
        // converter itself did not succeed; the manifest is saved first and then lists the windows
        // up to and including this one.
        switch (extracted.kind) {
            case RunEnd::Kind::StartFailed:
            case RunEnd::Kind::WaitFailed:
                return base::error("Could not prepare audio for precise cuts: " + extracted.os_text);
            case RunEnd::Kind::Failed:
                job.save();
                return base::error("Could not prepare this recording for precise cuts.");
            case RunEnd::Kind::Finished:
                break;
        }
        pending.push_back(i);
    }
    return pending;
}

// One speech-tool run over the pending windows, the manifest and the progress kept up to
// date as their reports appear.
base::Result<void> run_speech_tool(base::AppHandle& app, const AlignmentRequest& request, const fs::path& model,
                                   const AlignmentTiming& timing, const std::vector<std::size_t>& pending, Job& job) {
    const std::size_t total = job.windows.size();
    std::size_t reported = complete_windows(job.manifest);
    // Sent even when nothing is pending, so a fully reused job still reports 95 percent before it
    // goes on to the merge.
    emit_checking(app, reported, total);
    if (pending.empty()) return {};

    base::ChildOptions speech;
    speech.program = OV_TRY(base::tool(app, "whisper-cli"));
    // The ten arguments up to the language come first and the audio files follow. One run takes
    // all pending windows, so the tool is started once and not once per window.
    speech.arguments = {"-ng", "-t", "4", "-m", base::repair_utf8(model.string()), "-oj", "-ojf", "-np",
                        "-l",  request.language};
    for (std::size_t i : pending) speech.arguments.push_back(base::repair_utf8(job.audio(i).string()));
    // Nothing is read from the tool; /dev/null keeps a full pipe from ever stopping it.
    speech.output = base::ChildOptions::Output::Discard;
    auto started = base::Child::start(speech);
    if (!started) return base::error("Could not start local word alignment: " + started.error());
    base::Child child = std::move(*started);

    // A steady clock keeps the limit right when the system time is changed during a long run.
    const auto began = std::chrono::steady_clock::now();
    while (true) {
        // The exit is looked at before the time limit, so a tool that ended just as the time ran
        // out is judged by its result and not reported as too slow.
        if (child.poll()) {
            const base::ChildOutcome outcome = child.wait();
            if (outcome.wait_error_number) {
                return base::error("Could not check local word alignment: " +
                                   base::os_error_text(*outcome.wait_error_number));
            }
            // Success does not prove that each report exists. merge_words reads the files itself
            // and names the first window it cannot read.
            if (outcome.succeeded()) return {};
            job.save();
            return base::error(
                "Local word alignment could not finish. The completed windows were retained for diagnosis.");
        }
        if (std::chrono::steady_clock::now() - began >= timing.time_limit) {
            child.kill();
            // The tool was killed for the time limit: how it ended says nothing more.
            (void)child.wait();
            job.save();
            return base::error(
                "Selected passages took longer than eight hours to align and were stopped. Try the standard timing "
                "mode.");
        }
        for (std::size_t i : pending) {
            AlignmentJobWindow& entry = job.manifest.windows[i];
            if (entry.complete) continue;
            // A report that is missing or half written does not read yet and is tried again at the
            // next look. Finished entries are skipped above, so their files are not parsed again
            // on each round.
            auto words = read_alignment_words(job.reports[i]);
            if (!words) continue;
            entry.complete = true;
            entry.word_count = words->size();
            // Saved for each window as it finishes, so job.json shows how far the run came even if
            // the program ends abruptly.
            job.save();
        }
        const std::size_t done = complete_windows(job.manifest);
        // Sends progress only when the count has grown. If two of three windows finish between
        // looks, one event jumps from 15 to 68.33 percent.
        if (done > reported) {
            reported = done;
            emit_checking(app, done, total);
        }
        std::this_thread::sleep_for(timing.poll_interval);
    }
}

// The words of every window on the recording's time line, in order, each once.
base::Result<std::vector<AlignmentWord>> merge_words(const Job& job) {
    const std::size_t total = job.windows.size();
    std::vector<AlignmentWord> words;
    for (std::size_t i = 0; i < total; ++i) {
        // A long job's reports take a while to read: a job asked to stop ends between two.
        if (base::stop_requested()) return base::error(std::string(base::kJobStoppedText));
        auto found = read_alignment_words(job.reports[i]);
        if (!found) {
            return base::error("Passage timing " + std::to_string(i + 1) + "/" + std::to_string(total) +
                               " could not be read (" + found.error() + "). The completed job was kept for retry.");
        }
        for (AlignmentWord& word : *found) {
            // The tool hears a window as a file starting at zero, so its times are moved by the
            // window's start: a word at 0.2 s in a window from 1.25 s belongs at 1.45 s of the
            // recording.
            word.start += job.windows[i].start;
            word.end += job.windows[i].start;
            words.push_back(std::move(word));
        }
    }
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // unique compares neighbours, which is why the sort comes first. A word goes only if start,
    // end and text all equal those of the word kept before it; the same text at another time
    // stays.
    words.erase(std::unique(words.begin(), words.end(),
                            [](const AlignmentWord& a, const AlignmentWord& b) {
                                return a.start == b.start && a.end == b.end && a.text == b.text;
                            }),
                words.end());
    return words;
}

}  // namespace

base::Result<AlignmentResponse> align_local_audio_blocking(base::AppHandle& app, const AlignmentRequest& request,
                                                           const ModelCatalogue& catalogue, const AlignmentTiming& timing) {
    const CheckedSource source = OV_TRY(check_source(app, request, catalogue));
    Job job = OV_TRY(open_job(app, request, source));
    emit_progress(app, 5.0, "Preparing audio");
    const std::vector<std::size_t> pending = OV_TRY(extract_windows(app, request, job));
    // Records the windows before the speech tool is looked up, so a job that fails because the
    // tool is missing still leaves its job.json.
    job.save();
    OV_TRY_VOID(run_speech_tool(app, request, source.model, timing, pending, job));
    std::vector<AlignmentWord> words = OV_TRY(merge_words(job));

    emit_progress(app, 100.0, "Preparing precise cuts");
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A system clock set before 1970 cannot give a valid creation time, so the job ends with an
    // error here. The reports stay on disk.
    if (since_epoch.count() < 0) return base::error("second time provided was later than self");
    AlignmentResponse response;
    response.source_path = request.source_path;
    response.audio_stream = request.audio_stream;
    response.language = request.language;
    response.model = request.model;
    response.words = std::move(words);
    response.created_at = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    return response;
}

}  // namespace media
