#include "media/transcription/local_transcription.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"
#include "base/process/child_process.hpp"
#include "base/resource_tools.hpp"
#include "media/alignment/unicode_classes.hpp"
#include "media/models/speech_models.hpp"
#include "media/progress/progress_throttle.hpp"
#include "media/converter/converter_run.hpp"
#include "media/transcription/speech_audio.hpp"
#include "media/transcription/speech_tool_process.hpp"
#include "media/transcription/transcription_diagnostics.hpp"

namespace media {

namespace fs = std::filesystem;

namespace {

// A SubRip file of a long interview is about a megabyte per hour.
constexpr std::size_t kMaxTranscriptBytes = 256u * 1024 * 1024;

std::atomic<unsigned> next_run_number{0};

/**
 * A new working folder inside `whisper-jobs`, named after the process id and a run number.
 * The folder is created exclusively, so two runs never share one, and a folder left behind
 * by an earlier process with the same id is never taken over.
 */
base::Result<fs::path> make_working_folder(const fs::path& cache) {
    const fs::path jobs = cache / "whisper-jobs";
    std::error_code failure;
    fs::create_directories(jobs, failure);
    if (failure) return base::error(base::os_error_text(failure));
    const std::string prefix = std::to_string(::getpid()) + "-";
    while (true) {
        const fs::path folder = jobs / (prefix + std::to_string(next_run_number.fetch_add(1)));
        if (::mkdir(folder.c_str(), 0777) == 0) return folder;
        if (errno != EEXIST) return base::error(base::os_error_text(errno));
    }
}

void remove_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string path_text(const fs::path& path) { return base::repair_utf8(path.string()); }

/** The transcript as text; a missing or unreadable file reads as empty, bad bytes are replaced. */
std::string read_transcript(const fs::path& path) {
    auto bytes = base::read_regular_file(path, kMaxTranscriptBytes, base::Links::Refuse);
    if (!bytes) return {};
    return base::is_valid_utf8(*bytes) ? std::move(*bytes) : base::repair_utf8(*bytes);
}

}  // namespace

base::Json to_json(const LocalTranscription& transcription) {
    base::Json json = base::Json::object();
    json["srtText"] = transcription.srt_text;
    json["durationSeconds"] = transcription.duration_seconds;
    json["engineVersion"] = transcription.engine_version;
    return json;
}

void emit_transcription_stage(base::AppHandle& app, std::string_view job_id, std::string_view stage) {
    app.emit(kTranscriptionProgressEvent, base::Json{{"jobId", std::string(job_id)}, {"stage", std::string(stage)}});
}

base::Result<LocalTranscription> transcribe_local_media(base::AppHandle& app, const TranscriptionRequest& request) {
    return transcribe_local_media(app, request, whisper_models());
}

base::Result<LocalTranscription> transcribe_local_media(base::AppHandle& app, const TranscriptionRequest& request,
                                                        const ModelCatalogue& catalogue) {
    const std::string job_id = request.job_id ? *request.job_id : "legacy-" + std::to_string(::getpid());

    const SpeechInput input = OV_TRY(check_speech_input(app, request.model, request.path, request.audio_stream, catalogue));
    const fs::path& model = input.model;

    const fs::path cache = OV_TRY(app.cache_folder());
    // Only a run that the tools themselves end deletes its working folder: the converter
    // refusing the recording, the speech tool failing or hearing nothing, or a transcript.
    // A tool that is missing, cannot be started or cannot be waited for points at the
    // installation or the system, not at the recording, so the folder is kept on purpose
    // with what it holds (the extracted audio, say) for looking into that; it lies in the
    // cache folder, which the user may clear.
    const fs::path folder = OV_TRY(make_working_folder(cache));
    const fs::path audio = folder / "input.wav";
    const fs::path output_base = folder / "transcript";

    emit_transcription_stage(app, job_id, "Preparing audio");
    const fs::path ffmpeg = OV_TRY(base::tool(app, "ffmpeg"));
    const RunEnd extracted = run_converter(ffmpeg, speech_audio_arguments(request.path, request.audio_stream, audio));
    switch (extracted.kind) {
        case RunEnd::Kind::StartFailed:
        case RunEnd::Kind::WaitFailed:
            return base::error("Could not prepare the audio: " + extracted.os_text);
        case RunEnd::Kind::Failed:
            remove_folder(folder);
            return base::error(
                "Could not prepare this recording for Whisper. It may be damaged or use an unsupported codec.");
        case RunEnd::Kind::Finished:
            break;
    }

    emit_transcription_stage(app, job_id, "Loading transcriber");
    const fs::path speech_tool = OV_TRY(base::tool(app, "whisper-cli"));
    const std::vector<std::string> arguments = {"-m",  path_text(model),       "-f", path_text(audio), "-osrt", "-pp",
                                                "-of", path_text(output_base), "-l", request.language};

    emit_transcription_stage(app, job_id, "Transcribing");
    // Declared before the process: when the job leaves early, the tool is killed first so
    // that the readers see the ends of their pipes and can be joined.
    ReaderThreads readers;
    auto channel = std::make_shared<LineChannel>();
    auto started = start_speech_tool(speech_tool, arguments, channel, readers);
    if (!started) return base::error("Could not start Whisper: " + started.error());
    base::Child process = std::move(*started);
    const ChannelCloser closer(channel);

    const auto emit_percent = [&](double percent) {
        app.emit(kTranscriptionProgressEvent, base::Json{{"jobId", job_id}, {"percent", percent}, {"stage", "Transcribing"}});
    };
    WhisperLog log;
    ProgressThrottle throttle;
    // A value the interval held back goes out once the interval has passed, even when the
    // tool prints nothing more for a while.
    for (;;) {
        auto received = channel->receive_within(throttle.holding() ? kProgressInterval : std::chrono::milliseconds(1000));
        if (received.timed_out) {
            if (auto percent = throttle.held_back()) emit_percent(*percent);
            continue;
        }
        if (!received.line) break;
        const OutputLine& line = *received.line;
        if (auto percent = whisper_progress(line.text); percent && throttle.admit(*percent)) emit_percent(*percent);
        if (line.from_standard_error) log.add(line.text);
    }
    if (auto percent = throttle.held_back()) emit_percent(*percent);
    readers.join();

    const base::ChildOutcome outcome = process.wait();
    if (outcome.wait_error_number) {
        return base::error("Could not finish Whisper: " + base::os_error_text(*outcome.wait_error_number));
    }

    emit_transcription_stage(app, job_id, "Saving transcript");
    std::string transcript = read_transcript(folder / "transcript.srt");

    if (!outcome.exit_status || *outcome.exit_status != 0) {
        const FailureCategory failure = classify_whisper_failure(log.text());
        save_transcription_diagnostic(app, job_id, failure.category, outcome.exit_status, log.text());
        remove_folder(folder);
        return base::error(transcription_failure_marker(failure.category, exit_status_text(outcome.exit_status), failure.message));
    }
    if (trim_white_space(transcript).empty()) {
        save_transcription_diagnostic(app, job_id, "no-speech", 0, log.text());
        remove_folder(folder);
        return base::error(transcription_failure_marker("no-speech", "0", kNoSpeechMessage));
    }
    remove_folder(folder);
    return LocalTranscription{std::move(transcript), input.inspection.duration_seconds, "whisper.cpp"};
}

}  // namespace media
