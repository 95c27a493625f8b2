/*
 * Turns what a failed speech tool run printed into things a user can act on: a category with a
 * message, an exit status as text, and a report with paths hidden. One path function names the
 * report for both saving and exporting, so an export finds what an earlier save wrote for the same
 * job id. Saving redacts the log before it reaches the disk, and exporting copies that stored text
 * unchanged. Saving stays silent on failure, while exporting returns each error to its caller.
 */
#include "media/transcription/transcription_diagnostics.hpp"

#include <array>
#include <vector>

#include "base/files/atomic_write.hpp"
#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/os_error.hpp"
#include "base/text/number_text.hpp"
#include "media/alignment/unicode_classes.hpp"

namespace media {

namespace fs = std::filesystem;

namespace {

// Caps only the redacted log; the heading, category and exit status of the report come on top of
// it.
constexpr std::size_t kReportLimit = 4'000;
// A report is a few kilobytes; this only bounds what is read back.
constexpr std::size_t kMaxReportBytes = 1024 * 1024;

// The texts must be written in lower case: the log is lowered before the search, but these are
// compared as they stand.
struct Row {
    std::vector<std::string_view> texts;
    std::string_view category;
    std::string_view message;
};

// The order is part of the logic, because the first row with a match wins. The audio row comes
// last since its words are common: a harmless "n_audio_ctx" line from loading a model contains
// "audio" and would otherwise hide a memory or model failure.
const std::array<Row, 4> kRows = {{
    {{"library not loaded", "newer than running os", "image not found",
      // The dynamic loader's own words on Linux.
      "error while loading shared libraries", "cannot open shared object file", "glibc_"},
     "runtime",
     "The bundled transcriber could not start. Install the latest Orvane update and try again."},
    {{"failed to load model", "invalid model", "model loader", "mmap"},
     "model",
     "The transcriber model could not be loaded. Re-download it and try again."},
    {{"out of memory", "failed to allocate", "bad_alloc", "cannot allocate"},
     "memory",
     "There was not enough memory to transcribe this recording. Close other apps and try again."},
    {{"wav", "audio", "decode", "format"},
     "audio",
     "This audio track could not be read. Choose another recording or audio track."},
}};

// Works on bytes and leaves everything outside A to Z alone, so the result does not depend on the
// locale and UTF-8 sequences stay whole.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The word must not be empty, as its first character is read at once.
bool looks_like_path(std::string_view word, std::string_view home) {
    if (word.front() == '/') return true;
    if (word.find("/Users/") != std::string_view::npos) return true;
    if (word.find("\\\\") != std::string_view::npos) return true;
    // Linux home folders, and paths the tool prints in quotes ('/tmp/x.wav').
    if (word.find("/home/") != std::string_view::npos) return true;
    // A home folder of "" would be found in every word, and "/" in every word with a slash, so
    // homes that short are not searched for.
    if (home.size() > 1 && word.find(home) != std::string_view::npos) return true;
    if (word.size() >= 2 && (word[0] == '\'' || word[0] == '"' || word[0] == '`') && word[1] == '/') return true;
    return false;
}

// Letters, digits and "-" leave no way to write a separator or "..", so an id cannot lead the
// report's file name out of its folder.
bool valid_job_id(std::string_view job_id) {
    for (char c : job_id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

std::string transcription_failure_marker(std::string_view category, std::string_view exit_status,
                                         std::string_view message) {
    std::string marker = "OV_TRANSCRIPTION_FAILURE|";
    marker += category;
    marker += "|";
    marker += exit_status;
    marker += "|";
    marker += message;
    return marker;
}

std::string exit_status_text(std::optional<int> exit_code) {
    return exit_code ? std::to_string(*exit_code) : std::string("unknown");
}

FailureCategory classify_whisper_failure(std::string_view log) {
    const std::string lower = ascii_lower(log);
    // Rows are the outer loop, so the table decides and not the position in the log: "out of
    // memory" followed by "Library not loaded" is still "runtime".
    for (const Row& row : kRows) {
        for (std::string_view text : row.texts) {
            if (lower.find(text) != std::string::npos) return {std::string(row.category), std::string(row.message)};
        }
    }
    return {"unknown", "Whisper stopped before it could make a transcript. Try again or export diagnostics."};
}

std::optional<double> whisper_progress(std::string_view line) {
    static constexpr std::string_view kMarker = "progress =";
    // The first marker counts. "progress =  45%" leaves "  45%", then "45%", then "45", and gives
    // 45; the value is not clamped.
    const std::size_t found = line.find(kMarker);
    if (found == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(found + kMarker.size());
    // White space at the start, then every "%" at the end.
    rest = trim_leading_white_space(rest);
    while (!rest.empty() && rest.back() == '%') rest.remove_suffix(1);
    // Only a "%" at the very end has been removed. In "12% done" the first word is still "12%",
    // which does not parse, so the line gives no progress.
    const std::vector<std::string_view> words = split_words(rest);
    if (words.empty()) return std::nullopt;
    return base::parse_float(words.front());
}

void WhisperLog::add(std::string_view line) {
    // The size is tested before adding, so the last line is kept whole and the log may pass the
    // limit by that line.
    if (text_.size() >= kLimit) return;
    text_ += line;
    text_ += '\n';
}

std::string redact_whisper_log(std::string_view log, const std::optional<fs::path>& home) {
    const std::string home_text = home ? home->string() : std::string();
    std::string redacted;
    std::size_t line_start = 0;
    // The "<=" allows one last pass at the end of the text, where an empty line is skipped; after
    // it the start lies past the end and the loop stops.
    while (line_start <= log.size()) {
        std::size_t line_end = log.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = log.size();
        const std::string_view line = log.substr(line_start, line_end - line_start);
        // Must move on before the blank-line "continue" below, or a blank line would be read again
        // for ever.
        line_start = line_end + 1;

        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) continue;
        std::string kept;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string_view word = words[i];
            if (!kept.empty()) kept += ' ';
            if (!looks_like_path(word, home_text)) {
                kept += word;
                continue;
            }
            kept += "[path]";
            // A quoted path with spaces in it ('/home/a/Interview with Sam.wav') is hidden up
            // to its closing quote, so no part of the file name is left behind.
            const char quote = word.front();
            // A word that also ends in its quote is a complete path, so nothing after it needs
            // hiding.
            if ((quote == '\'' || quote == '"') && word.back() != quote) {
                std::size_t end = i + 1;
                while (end < words.size() && words[end].find(quote) == std::string_view::npos) ++end;
                // Resumes after the word that holds the closing quote. For "'/home/a/Interview
                // with Sam.wav' done", the words "with" and "Sam.wav'" are skipped and the result
                // is "[path] done".
                if (end < words.size()) i = end;
            }
        }
        if (!redacted.empty()) redacted += '\n';
        redacted += kept;
        // The cap is applied after redaction, so a path is recognised whole before anything is
        // cut. Later lines are not looked at once the limit is reached.
        if (redacted.size() >= kReportLimit) {
            std::size_t cut = kReportLimit;
            // Never end inside a character: step back over continuation bytes.
            while (cut > 0 && cut < redacted.size() && (static_cast<unsigned char>(redacted[cut]) & 0xC0) == 0x80) --cut;
            redacted.resize(cut);
            break;
        }
    }
    return redacted;
}

base::Result<fs::path> transcription_diagnostic_path(const base::AppHandle& app, std::string_view job_id) {
    if (!valid_job_id(job_id)) return base::error(std::string(kInvalidDiagnosticRequestText));
    const fs::path cache = OV_TRY(app.cache_folder());
    return cache / "transcription-diagnostics" / ("transcription-diagnostic-" + std::string(job_id) + ".txt");
}

void save_transcription_diagnostic(const base::AppHandle& app, std::string_view job_id, std::string_view category,
                                   std::optional<int> exit_code, std::string_view log) {
    auto path = transcription_diagnostic_path(app, job_id);
    if (!path) return;
    // The error code form keeps a folder that cannot be made from throwing out of the handling of
    // the first failure.
    std::error_code failure;
    fs::create_directories(path->parent_path(), failure);
    if (failure) return;
    // Without a known home folder the redaction still runs, using its other path rules.
    std::optional<fs::path> home;
    if (auto found = app.home_folder()) home = *found;
    const std::string report = "Orvane transcription diagnostic\ncategory: " + std::string(category) +
                               "\nexit_status: " + exit_status_text(exit_code) +
                               "\n\nWhisper stderr (redacted and capped):\n" + redact_whisper_log(log, home) + "\n";
    // The report only adds to a failure the user is told of already: one that cannot be
    // written is answered later by the export as gone, not here.
    (void)base::write_file_atomically(*path, report);
}

base::Result<std::string> export_transcription_diagnostics(const base::AppHandle& app, std::string_view job_id,
                                                           std::string_view folder) {
    const fs::path report_path = OV_TRY(transcription_diagnostic_path(app, job_id));
    // A zero byte would end the path early once it is passed to the system as a C string.
    if (folder.find('\0') != std::string_view::npos) return base::error("That path is not valid.");
    // The report is read before any folder is made, so a request for a missing report leaves
    // nothing new in the project.
    auto report = base::read_regular_file(report_path, kMaxReportBytes, base::Links::Refuse);
    if (!report) return base::error(std::string(kDiagnosticGoneText));

    // The project folder may be missing (the report is copied before the first save); the
    // exports folder inside it is opened without following a link, so a link there is refused.
    const fs::path project{std::string(folder)};
    std::error_code failure;
    fs::create_directories(project, failure);
    if (failure) return base::error(base::os_error_text(failure));
    const base::UniqueFd exports = OV_TRY(base::open_folder_in(project, "exports", 0777));
    // Writes relative to the folder already opened, so swapping "exports" for a link in between
    // cannot redirect the copy.
    OV_TRY_VOID(base::write_file_atomically_in(exports.get(), report_path.filename().native(), *report));
    return base::repair_utf8((project / "exports" / report_path.filename()).string());
}

}  // namespace media
