#pragma once
// Spoken words with their times, rebuilt from the token lists of the speech tool's full
// JSON report (one report per alignment window).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace media {

struct AlignmentWord {
    std::string text;
    double start = 0;  // seconds from the start of the audio the tool read
    double end = 0;
    /** The lowest probability among the word's tokens that carry letters or digits. */
    std::optional<double> confidence;

    bool operator==(const AlignmentWord&) const = default;
};

/** {"text", "start", "end", "confidence"} in that order. */
base::Json to_json(const AlignmentWord& word);

/**
 * The words of one report, never empty, each with finite times and end > start, ordered by
 * start (equal starts keep the order they were found in). Errors:
 * "missing result file: {os error}", "result JSON is still incomplete",
 * "result JSON has no timestamped spoken words", "result JSON has invalid spoken-word timestamps".
 * Bytes that are not valid UTF-8 are replaced, so such a report still completes.
 */
base::Result<std::vector<AlignmentWord>> read_alignment_words(const std::filesystem::path& path);

/** Appends every word found anywhere in `document` to `words`, in the order of the walk. */
void collect_alignment_words(const base::Json& document, std::vector<AlignmentWord>& words);

}  // namespace media
