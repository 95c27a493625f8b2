#pragma once
// Local transcription: the chosen audio track extracted as 16 kHz mono WAV, the speech tool
// run over it in a working folder of its own, stages and percentages sent to the page, and
// the SubRip text returned, or the failure marker with a diagnostic report left behind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "media/models/model_catalogue.hpp"

namespace media {

inline constexpr const char* kTranscriptionProgressEvent = "transcription-progress";

struct TranscriptionRequest {
    std::string path;
    std::string language;
    std::uint64_t audio_stream = 0;
    std::string model;
    std::optional<std::string> job_id;  // "legacy-<process id>" when absent
};

struct LocalTranscription {
    std::string srt_text;
    double duration_seconds = 0;
    std::string engine_version = "whisper.cpp";
};

/** {"srtText", "durationSeconds", "engineVersion"}. */
base::Json to_json(const LocalTranscription& transcription);

/** Sends the stage form of `transcription-progress`. */
void emit_transcription_stage(base::AppHandle& app, std::string_view job_id, std::string_view stage);

/**
 * The whole job; blocks until the speech tool has exited. A failing or silent tool answers
 * with the failure marker as the error text.
 */
base::Result<LocalTranscription> transcribe_local_media(base::AppHandle& app, const TranscriptionRequest& request,
                                                        const ModelCatalogue& catalogue);
base::Result<LocalTranscription> transcribe_local_media(base::AppHandle& app, const TranscriptionRequest& request);

}  // namespace media
