// A stand-in for whisper.cpp's command-line tool, for tests and benchmarks on machines
// without a speech model. It takes the real tool's arguments the way the real tool reads
// them, prints the real tool's kind of standard error, checks the WAV header of every
// input and writes the outputs the real tool writes (<base>.srt, <base>.json with the full
// token report). It never recognises speech: transcripts and tokens are given by the
// scenario or generated from the length of the audio.
//
// The scenario is chosen without changing the arguments: the JSON file named by the
// environment variable ORVANE_WHISPER_SCENARIO, else "<program>.scenario.json" next to
// the program as it was started (argv[0], so a link in a test's resource folder has its
// own). Without one, every input succeeds at once. Members, all optional:
//
//   "mode": "success" (default), "no-speech" (empty transcripts), "model-failure" (the
//       model does not load: exit 3), "out-of-memory" (allocation fails while processing:
//       exit 10), "signal" (killed by SIGKILL part way), "loader-failure" (the dynamic
//       loader's message: exit 127), "exit" (ends with "exitCode" after the first input)
//   "exitCode": number for "exit"; "quiet": true prints nothing at all for "exit"
//   "srt": the SubRip text written for every input (default: generated cues)
//   "invalidUtf8": true puts stray bytes (a lone 0xC3, a cut CJK character) into the
//       SubRip text and the token texts, as the real tool does with some models
//   "controlFile": a path; the tool waits until it exists, at "waitAtPercent" of the
//       first input (transcription) or before input number "waitBeforeInput" (alignment)
//   "reports": {"<input file name>": "never" | "late" | "half" | "cut"} for JSON reports:
//       never written, written after "reportDelayMs", written in two halves
//       "reportDelayMs" apart, or only the first half written
//   "segments": [[{"text", "from", "to", "p"}...]...] token lists (milliseconds) used for
//       every JSON report instead of generated ones
//   "timeline": token lists like "segments", but timed on the recording: an input that an
//       alignment job's job.json beside it lists as a window gets only the tokens inside
//       that window, moved to the window's own time (as the real tool hears only the
//       window's audio); any other input gets them as they are
//
// Every run appends its arguments as one JSON array line to the call log: the file named
// by ORVANE_WHISPER_CALL_LOG, else "<program>.calls.jsonl" next to the program.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Settings taken from the command line, filled by parse_arguments and then read by main, the
// printing functions and json_report. print_usage repeats some of these defaults (4 threads,
// language en, the model path) as literal text, so a changed default has to be changed there too.
struct Parameters {
    std::string model = "models/ggml-base.en.bin";
    std::string language = "en";
    // Only printed in the messages; no work is divided by it.
    int threads = 4;
    std::vector<std::string> inputs;
    // Paired by position with the inputs that exist: the first base belongs to the first of them,
    // and so on. An input beyond the end of this list uses its own path as the base, so a.wav
    // gives a.wav.srt.
    std::vector<std::string> output_bases;
    bool output_srt = false;
    bool output_txt = false;
    bool output_vtt = false;
    bool output_json = false;
    // Adds the token lists to the report. The parser sets output_json along with it, because main
    // writes a report only when that one is set.
    bool output_json_full = false;
    bool no_prints = false;
    bool print_progress = false;
    bool use_gpu = true;
};

// A piece of text with its time span and confidence. In generated tokens a leading space marks the
// start of a word and a continuation has none, so joining the texts of a segment gives back the
// readable line.
struct Token {
    std::string text;
    std::int64_t from = 0;  // milliseconds
    std::int64_t to = 0;
    double p = 1.0;
    int id = 0;
};

// A run of tokens that becomes one line on standard output and one entry in the JSON report. The
// functions that create segments fill in only the tokens; from, to and text keep their defaults
// until finish_segments derives them.
struct Segment {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::string text;
    std::vector<Token> tokens;
};

// The scripted behaviour of one run. The defaults describe a plain success, and load_scenario
// replaces only what the JSON file contains. The optional members tell a missing setting from an
// empty one: an empty "srt" still takes the place of the generated cues.
struct Scenario {
    std::string mode = "success";
    // Read for mode "exit" only; the other failures return fixed codes such as 3 or 10.
    int exit_code = 1;
    bool quiet = false;
    std::optional<std::string> srt;
    bool invalid_utf8 = false;
    std::optional<std::string> control_file;
    // The value -1 equals no percentage and no input index, so both waits stay off unless the
    // scenario sets them.
    int wait_at_percent = -1;
    int wait_before_input = -1;
    Json reports = Json::object();
    int report_delay_ms = 1500;
    std::optional<Json> segments;
    std::optional<Json> timeline;
};

// The codes that -l accepts besides "auto", which main tests separately. They are lower case
// because the parser lowers the given value first, so "DE" passes as "de", while a full name such
// as "german" is refused.
const char* const kLanguages[] = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};

// Options that take a value, and options that do not, as the real tool knows them.
const std::set<std::string> kValueOptions = {
    "-t", "--threads", "-p", "--processors", "-ot", "--offset-t", "-on", "--offset-n", "-d", "--duration",
    "-mc", "--max-context", "-ml", "--max-len", "-bo", "--best-of", "-bs", "--beam-size", "-ac",
    "--audio-ctx", "-wt", "--word-thold", "-et", "--entropy-thold", "-lpt", "--logprob-thold", "-nth",
    "--no-speech-thold", "-tp", "--temperature", "-tpi", "--temperature-inc", "-fp", "--font-path",
    "--prompt", "-oved", "--ov-e-device", "-dtw", "--dtw", "-dev", "--device", "--suppress-regex",
    "--grammar", "--grammar-rule", "--grammar-penalty", "-vm", "--vad-model", "-vt", "--vad-threshold"};
// Accepted without any effect. An option belongs here only if no value follows it: otherwise the
// parser would read the value as the next argument and, if it has no leading dash, take it for an
// input file.
const std::set<std::string> kFlagOptions = {
    "-debug", "--debug-mode", "-tr", "--translate", "-di", "--diarize", "-tdrz", "--tinydiarize", "-sow",
    "--split-on-word", "-nf", "--no-fallback", "-owts", "--output-words", "-olrc", "--output-lrc", "-ocsv",
    "--output-csv", "-ps", "--print-special", "-pc", "--print-colors", "--print-confidence", "-nt",
    "--no-timestamps", "-dl", "--detect-language", "--carry-initial-prompt", "-ls", "--log-score", "-fa",
    "--flash-attn", "-nfa", "--no-flash-attn", "-sns", "--suppress-nst", "--vad"};

// Written to standard error, so it does not mix with the transcript lines on standard output.
void print_usage(const char* program) {
    std::fprintf(stderr,
                 "\nusage: %s [options] file0 file1 ...\n"
                 "supported audio formats: flac, mp3, ogg, wav\n\n"
                 "options:\n"
                 "  -h,        --help                 [default] show this help message and exit\n"
                 "  -t N,      --threads N            [4      ] number of threads to use during computation\n"
                 "  -osrt,     --output-srt           [false  ] output result in a srt file\n"
                 "  -oj,       --output-json          [false  ] output result in a JSON file\n"
                 "  -ojf,      --output-json-full     [false  ] include more information in the JSON file\n"
                 "  -of FNAME, --output-file FNAME    [       ] output file path (without file extension)\n"
                 "  -np,       --no-prints            [false  ] do not print anything other than the results\n"
                 "  -pp,       --print-progress       [false  ] print progress\n"
                 "  -l LANG,   --language LANG        [en     ] spoken language ('auto' for auto-detect)\n"
                 "  -m FNAME,  --model FNAME          [models/ggml-base.en.bin] model path\n"
                 "  -f FNAME,  --file FNAME           [       ] input audio file path\n"
                 "  -ng,       --no-gpu               [false  ] disable GPU\n\n",
                 program);
}

std::string lower_case(std::string text) {
    // A plain char above 0x7F can be negative, and tolower is undefined for such values, hence the
    // cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/** Parses like the real tool: exits 0 with the usage on anything it does not take. */
Parameters parse_arguments(int argc, char** argv) {
    Parameters parameters;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Whatever lacks a leading dash is an input, and so are a lone "-" and an empty string.
        // Inputs may therefore stand before, between or after the options.
        if (argument == "-" || argument.empty() || argument[0] != '-') {
            parameters.inputs.push_back(argument);
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            print_usage(argv[0]);
            std::exit(0);
        }
        if (argument == "--version") {
            std::printf("whisper.cpp version: 1.9.1\n");
            std::exit(0);
        }
        // Takes the following argument as the value and moves i past it, so the loop does not read
        // it again as an option or input. The value may itself begin with a dash: "-l -t" sets the
        // language to "-t". Only an option at the very end of the command line lacks a value.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "error: argument %s requires value\n", argument.c_str());
                std::exit(0);
            }
            return argv[++i];
        };
        if (argument == "-m" || argument == "--model") parameters.model = next();
        else if (argument == "-f" || argument == "--file") parameters.inputs.push_back(next());
        else if (argument == "-of" || argument == "--output-file") parameters.output_bases.push_back(next());
        else if (argument == "-l" || argument == "--language") parameters.language = lower_case(next());
        else if (argument == "-t" || argument == "--threads") parameters.threads = std::atoi(next().c_str());
        else if (argument == "-osrt" || argument == "--output-srt") parameters.output_srt = true;
        else if (argument == "-otxt" || argument == "--output-txt") parameters.output_txt = true;
        else if (argument == "-ovtt" || argument == "--output-vtt") parameters.output_vtt = true;
        else if (argument == "-oj" || argument == "--output-json") parameters.output_json = true;
        else if (argument == "-ojf" || argument == "--output-json-full") {
            parameters.output_json = true;
            parameters.output_json_full = true;
        } else if (argument == "-np" || argument == "--no-prints") parameters.no_prints = true;
        else if (argument == "-pp" || argument == "--print-progress") parameters.print_progress = true;
        else if (argument == "-ng" || argument == "--no-gpu") parameters.use_gpu = false;
        else if (kValueOptions.contains(argument)) next();
        else if (kFlagOptions.contains(argument)) {
        } else {
            // The status is 0 here as well, so a caller can recognise a refused argument only by
            // this message or by the absent output files.
            std::fprintf(stderr, "error: unknown argument: %s\n", argument.c_str());
            print_usage(argv[0]);
            std::exit(0);
        }
    }
    return parameters;
}

// Gives nullopt when the file cannot be opened and an empty string when it is empty. For
// load_scenario the difference matters: no file means the default behaviour, while an empty file
// is not JSON and ends the run with status 70.
std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Scenario load_scenario(const char* program) {
    Scenario scenario;
    // The suffix is appended to argv[0] as plain text: a program started as /t/whisper reads
    // /t/whisper.scenario.json. The environment variable on the next line takes precedence, but
    // counts as unset when it is empty.
    fs::path path = std::string(program) + ".scenario.json";
    if (const char* named = std::getenv("ORVANE_WHISPER_SCENARIO"); named != nullptr && *named != '\0') path = named;
    auto text = read_whole(path);
    if (!text) return scenario;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object.
    // The single check below thus covers broken JSON as well as valid JSON of another kind, such
    // as an array.
    Json document = Json::parse(*text, nullptr, false);
    if (!document.is_object()) {
        std::fprintf(stderr, "stand-in: the scenario file %s is not a JSON object\n", path.c_str());
        std::exit(70);
    }
    scenario.mode = document.value("mode", scenario.mode);
    scenario.exit_code = document.value("exitCode", scenario.exit_code);
    scenario.quiet = document.value("quiet", false);
    if (document.contains("srt")) scenario.srt = document["srt"].get<std::string>();
    scenario.invalid_utf8 = document.value("invalidUtf8", false);
    if (document.contains("controlFile")) scenario.control_file = document["controlFile"].get<std::string>();
    scenario.wait_at_percent = document.value("waitAtPercent", -1);
    scenario.wait_before_input = document.value("waitBeforeInput", -1);
    if (document.contains("reports")) scenario.reports = document["reports"];
    scenario.report_delay_ms = document.value("reportDelayMs", scenario.report_delay_ms);
    if (document.contains("segments")) scenario.segments = document["segments"];
    if (document.contains("timeline")) scenario.timeline = document["timeline"];
    return scenario;
}

// Runs first in main, so a run that ends early through a refused argument or a scripted failure
// leaves its line too. If the log cannot be opened, the run carries on without it.
void append_call_log(const char* program, int argc, char** argv) {
    std::string path = std::string(program) + ".calls.jsonl";
    if (const char* named = std::getenv("ORVANE_WHISPER_CALL_LOG"); named != nullptr && *named != '\0') path = named;
    Json line = Json::array();
    for (int i = 1; i < argc; ++i) line.push_back(argv[i]);
    // Arguments can hold any bytes, and dump throws on invalid UTF-8 by default; the replace
    // handler writes a replacement character instead. The indent of -1 keeps the array on one
    // line, and a newline inside an argument is escaped, so one run stays one line.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    // O_APPEND places each write at the end of the file as it is at that moment, so parallel runs
    // do not overwrite one another and the lines of earlier runs remain.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line, so concurrent runs never interleave inside a line.
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Looks for the file every 10 ms and has no time limit, so the run stays here until something
// creates it. Only its existence counts: a file that is already there lets the run pass at once.
void wait_for_control_file(const Scenario& scenario) {
    if (!scenario.control_file) return;
    while (!fs::exists(*scenario.control_file)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

/** Sample count of a 16 kHz mono 16-bit PCM WAV file, or nothing when it is not one. */
std::optional<std::uint64_t> wav_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Twelve bytes hold the RIFF tag, a size that is not checked here, and the WAVE form type.
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // Builds a number from little-endian bytes by starting at the last, most significant one: 0x80
    // 0x3E becomes 0x3E80, which is 16000. Without the cast, a byte such as 0x80 could be negative
    // and fill the upper bits with ones.
    auto little = [](const char* bytes, int count) {
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    // Set by the "fmt " chunk and demanded by the "data" chunk, so a file without a suitable
    // format before its data is refused.
    bool format_ok = false;
    while (true) {
        char header[8];
        // This also ends the loop for a file without a "data" chunk: at the end of the file no
        // further eight bytes can be read.
        if (!in.read(header, 8)) return std::nullopt;
        const std::uint64_t size = little(header + 4, 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            std::vector<char> format(size);
            // The fields read below end at byte 16, where the bits per sample at offset 14 stop,
            // so a shorter chunk cannot hold them.
            if (size < 16 || !in.read(format.data(), static_cast<std::streamsize>(size))) return std::nullopt;
            const auto tag = little(format.data(), 2);
            const auto channels = little(format.data() + 2, 2);
            const auto rate = little(format.data() + 4, 4);
            const auto bits = little(format.data() + 14, 2);
            // Tag 1 is plain PCM and 0xFFFE marks the extensible form of the header, whose own
            // sub-format field is not examined.
            format_ok = (tag == 1 || tag == 0xFFFE) && channels == 1 && rate == 16000 && bits == 16;
            // RIFF chunks are padded to an even length, and the size does not count the padding
            // byte. Without this step the next chunk header would be read one byte too early.
            if (size % 2 == 1) in.ignore(1);
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format_ok) return std::nullopt;
            const auto here = static_cast<std::uint64_t>(in.tellg());
            const auto total = static_cast<std::uint64_t>(fs::file_size(path));
            // The header can declare more audio than the file holds, so the smaller amount counts.
            // With 32000 bytes declared but only 3200 present, the result is 1600 samples of two
            // bytes each.
            const std::uint64_t available = total > here ? total - here : 0;
            return std::min(size, available) / 2;
        } else {
            // Other chunks are passed over together with their padding: a size of 5 skips 6 bytes.
            in.ignore(static_cast<std::streamsize>(size + size % 2));
        }
    }
}

// Formats milliseconds as hours, minutes, seconds and thousandths: 3723004 gives 01:02:03,004. The
// comma form goes into SubRip text and the JSON report, the dot form to standard output. Hours are
// not wrapped and simply grow beyond two digits.
std::string timestamp(std::int64_t milliseconds, bool comma) {
    char text[32];
    const std::int64_t hours = milliseconds / 3'600'000;
    const std::int64_t minutes = milliseconds / 60'000 % 60;
    const std::int64_t seconds = milliseconds / 1000 % 60;
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%s%03lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), comma ? "," : ".",
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

// Sixteen words used in turn, so word 16 is "so" again. The longer ones, such as "started", are
// those that get split into two tokens.
const char* const kVocabulary[] = {"so", "we", "started", "the", "company", "in", "a", "garage",
                                   "and", "nobody", "believed", "it", "would", "work", "honestly", "ever"};

/** Words every 600 ms, six to a segment, some split into two tokens, with punctuation. */
std::vector<Segment> generated_segments(std::int64_t duration_ms, bool invalid_utf8) {
    std::vector<Segment> segments;
    int word = 0;
    // A word lasts 400 ms and has to end at least 100 ms before the audio does. Audio of 2000 ms
    // gets words at 200, 800 and 1400; audio shorter than 700 ms gets none, and the result is
    // empty.
    for (std::int64_t start = 200; start + 400 <= duration_ms - 100; start += 600, ++word) {
        // Holds for word 0, so a segment exists before back() is called.
        if (word % 6 == 0) segments.push_back(Segment{});
        Segment& segment = segments.back();
        std::string text = kVocabulary[word % std::size(kVocabulary)];
        // Ends the word with a lead byte whose second byte is absent. At four bytes the text is
        // not long enough to be split, so the stray byte stays inside one token.
        if (invalid_utf8 && word == 1) text = "caf\xC3";
        // Spreads the confidence between 0.55 and 0.98 in a repeatable way: words 0, 1 and 2 get
        // 0.55, 0.92 and 0.85. As nothing here is random, tests can compare two runs on audio of
        // the same length.
        const double p = 0.55 + static_cast<double>((word * 37) % 44) / 100.0;
        const int id = 400 + word % 900;
        if (text.size() > 4) {
            // "started" has seven letters, so half is 3: " sta" covers the first 200 ms and "rted"
            // the other 200 ms. The second piece has no leading space, which shows that it
            // continues the word.
            const std::size_t half = text.size() / 2;
            segment.tokens.push_back(Token{" " + text.substr(0, half), start, start + 200, p, id});
            segment.tokens.push_back(Token{text.substr(half), start + 200, start + 400, std::min(1.0, p + 0.1), id + 1});
        } else {
            segment.tokens.push_back(Token{" " + text, start, start + 400, p, id});
        }
        // Punctuation starts where its word ends and is over within 30 ms, well before the next
        // word begins 200 ms after that end.
        if (word % 4 == 3) segment.tokens.push_back(Token{",", start + 400, start + 420, 0.97, 11});
        if (word % 6 == 5) segment.tokens.push_back(Token{".", start + 400, start + 430, 0.98, 13});
    }
    return segments;
}

// The stretch of the recording that one input was cut from, used to select and shift the timeline
// tokens.
struct Window {
    std::int64_t from = 0;  // milliseconds of the recording
    std::int64_t to = 0;
};

/** The window that the alignment job beside the input cut it from, by the job's report path. */
std::optional<Window> alignment_window(const std::string& input) {
    // The job is looked for in the folder of the input. A missing or malformed job is not an
    // error: no window is returned, and timeline_segments then leaves the token times as they are.
    auto text = read_whole(fs::path(input).parent_path() / "job.json");
    if (!text) return std::nullopt;
    const Json job = Json::parse(*text, nullptr, false);
    if (!job.is_object() || !job.contains("windows") || !job["windows"].is_array()) return std::nullopt;
    // The paths are compared as plain text: /j/w1.wav belongs to the window whose "outputPath" is
    // /j/w1.wav.json, but the same file given as /j/./w1.wav finds none. It is also the path where
    // main writes the report when the input has no -of base. The first matching window wins.
    const std::string report = input + ".json";
    for (const Json& window : job["windows"]) {
        if (!window.is_object() || window.value("outputPath", std::string()) != report) continue;
        // The job counts in seconds, the tokens in milliseconds. Rounding is needed because 1.005
        // * 1000 comes out slightly below 1005 in floating point, and truncation would give 1004.
        return Window{std::llround(window.value("start", 0.0) * 1000), std::llround(window.value("end", 0.0) * 1000)};
    }
    return std::nullopt;
}

std::vector<Segment> timeline_segments(const Json& lists, const std::string& input) {
    const std::optional<Window> window = alignment_window(input);
    std::vector<Segment> segments;
    for (const Json& list : lists) {
        Segment segment;
        for (const Json& entry : list) {
            Token token{entry.value("text", std::string()), entry.value("from", std::int64_t{0}),
                        entry.value("to", std::int64_t{0}), entry.value("p", 0.9), 500};
            if (window) {
                // A token must lie wholly inside the window, bounds included. For a window from
                // 1000 to 3000, a token from 900 to 1100 is dropped, and one from 1200 to 1500 is
                // moved to 200 to 500.
                if (token.from < window->from || token.to > window->to) continue;
                token.from -= window->from;
                token.to -= window->from;
            }
            segment.tokens.push_back(std::move(token));
        }
        // A list with no token inside the window adds no segment, so an input gets no empty
        // entries for speech that lies elsewhere in the recording.
        if (!segment.tokens.empty()) segments.push_back(std::move(segment));
    }
    return segments;
}

// Turns every list into a segment, even an empty one, and gives the same result for each input
// whatever its length. An entry without its members gets empty text, times of 0 and a confidence
// of 0.9.
std::vector<Segment> scenario_segments(const Json& lists) {
    std::vector<Segment> segments;
    for (const Json& list : lists) {
        Segment segment;
        for (const Json& entry : list) {
            segment.tokens.push_back(Token{entry.value("text", std::string()), entry.value("from", std::int64_t{0}),
                                           entry.value("to", std::int64_t{0}), entry.value("p", 0.9), 500});
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

/** Segment bounds, text and the special tokens that the real tool puts around the words. */
void finish_segments(std::vector<Segment>& segments) {
    for (Segment& segment : segments) {
        // front() and back() below need at least one token. An empty segment keeps bounds of 0 and
        // no text, and gets no special tokens.
        if (segment.tokens.empty()) continue;
        // The bounds reach 100 ms beyond the words and are cut down to whole steps of 10 ms, with
        // the start held at 0 or above. Words from 345 to 600 give a segment from 240 to 700.
        segment.from = std::max<std::int64_t>(0, segment.tokens.front().from - 100) / 10 * 10;
        segment.to = (segment.tokens.back().to + 100) / 10 * 10;
        // The text is joined before the special tokens are added, which keeps them out of it.
        // Since it is appended to, and the insertions below change the first and last token, this
        // function must run only once on a list of segments.
        for (const Token& token : segment.tokens) segment.text += token.text;
        segment.tokens.insert(segment.tokens.begin(), Token{"[_BEG_]", segment.from, segment.from, 0.99, 50365});
        // The closing token carries the end time in steps of 20 ms: an end at 700 gives [_TT_35]
        // with the id 50365 + 35 = 50400.
        segment.tokens.push_back(
            Token{"[_TT_" + std::to_string(segment.to / 20) + "]", segment.to, segment.to, 0.5, 50365 + int(segment.to / 20)});
    }
}

// Puts a backslash before quotes and backslashes and passes other bytes on unchanged, so the
// deliberately invalid UTF-8 survives into the report.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The classic locale guarantees a decimal point; a locale with a decimal comma would break the
// JSON. The default precision keeps six significant digits, so 0.55 is written as 0.55 without a
// floating-point tail.
std::string number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

/** The real tool's full JSON report: tab indentation, segments with their token lists. */
std::string json_report(const Parameters& parameters, const std::vector<Segment>& segments, bool full) {
    // The report is assembled as text because the JSON library's dump refuses invalid UTF-8 by
    // default, or replaces it when told to. Commas and brackets are therefore the duty of this
    // function, and each added member must keep them balanced.
    std::string out;
    auto line = [&](int depth, const std::string& text) {
        out.append(static_cast<std::size_t>(depth), '\t');
        out += text;
        out += '\n';
    };
    line(0, "{");
    // This and the model section are constant text, since nothing is read from the model file.
    // Only the path and the language further down follow the arguments.
    line(1, "\"systeminfo\": \"WHISPER : COREML = 0 | OPENVINO = 0 | CPU : SSE3 = 1 | SSSE3 = 1 | AVX = 1 | AVX2 = 1 | F16C = 1 | FMA = 1 | OPENMP = 1 | REPACK = 1 |\",");
    line(1, "\"model\": {");
    line(2, "\"type\": \"large v3\",");
    line(2, "\"multilingual\": true,");
    line(2, "\"vocab\": 51866,");
    line(2, "\"audio\": {");
    line(3, "\"ctx\": 1500,");
    line(3, "\"state\": 1280,");
    line(3, "\"head\": 20,");
    line(3, "\"layer\": 32");
    line(2, "},");
    line(2, "\"text\": {");
    line(3, "\"ctx\": 448,");
    line(3, "\"state\": 1280,");
    line(3, "\"head\": 20,");
    line(3, "\"layer\": 4");
    line(2, "},");
    line(2, "\"mels\": 128,");
    line(2, "\"ftype\": 1");
    line(1, "},");
    line(1, "\"params\": {");
    line(2, "\"model\": \"" + escape(parameters.model) + "\",");
    line(2, "\"language\": \"" + escape(parameters.language) + "\",");
    line(2, "\"translate\": false");
    line(1, "},");
    line(1, "\"result\": {");
    // No language is detected, so "auto" is reported as "en"; a language given by code is returned
    // as it is.
    line(2, "\"language\": \"" + escape(parameters.language == "auto" ? "en" : parameters.language) + "\"");
    line(1, "},");
    line(1, "\"transcription\": [");
    // Without segments the loop adds nothing and the array stays empty, which is still valid JSON.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        line(2, "{");
        line(3, "\"timestamps\": {");
        line(4, "\"from\": \"" + timestamp(segment.from, true) + "\",");
        line(4, "\"to\": \"" + timestamp(segment.to, true) + "\"");
        line(3, "},");
        line(3, "\"offsets\": {");
        line(4, "\"from\": " + std::to_string(segment.from) + ",");
        line(4, "\"to\": " + std::to_string(segment.to));
        line(3, "},");
        // JSON allows no comma after the last member, and the text is the last one unless the
        // token list follows.
        line(3, "\"text\": \"" + escape(segment.text) + (full ? "\"," : "\""));
        if (full) {
            line(3, "\"tokens\": [");
            for (std::size_t j = 0; j < segment.tokens.size(); ++j) {
                const Token& token = segment.tokens[j];
                line(4, "{");
                line(5, "\"text\": \"" + escape(token.text) + "\",");
                line(5, "\"timestamps\": {");
                line(6, "\"from\": \"" + timestamp(token.from, true) + "\",");
                line(6, "\"to\": \"" + timestamp(token.to, true) + "\"");
                line(5, "},");
                line(5, "\"offsets\": {");
                line(6, "\"from\": " + std::to_string(token.from) + ",");
                line(6, "\"to\": " + std::to_string(token.to));
                line(5, "},");
                line(5, "\"id\": " + std::to_string(token.id) + ",");
                line(5, "\"p\": " + number(token.p) + ",");
                line(5, "\"t_dtw\": -1");
                // The last entry gets no comma; the same test closes the segments below.
                line(4, j + 1 == segment.tokens.size() ? "}" : "},");
            }
            line(3, "]");
        }
        line(2, i + 1 == segments.size() ? "}" : "},");
    }
    line(1, "]");
    line(0, "}");
    return out;
}

std::string generated_srt(std::int64_t duration_ms, bool invalid_utf8) {
    std::string out;
    int cue = 1;
    // Cues follow each other every 5 seconds, and the last one ends with the audio. A remainder
    // shorter than 500 ms gets no cue: 12000 ms gives three cues, the third from 10000 to 12000,
    // while 10400 ms gives two. Audio under 500 ms gives an empty text.
    for (std::int64_t start = 0; start + 500 <= duration_ms; start += 5000, ++cue) {
        const std::int64_t end = std::min(start + 5000, duration_ms);
        out += std::to_string(cue) + "\n" + timestamp(start, true) + " --> " + timestamp(end, true) + "\n";
        out += " Stand-in transcript cue " + std::to_string(cue) + ".";
        // 0xC3 announces a second byte but a space follows, and 0xE4 0xBD lacks its third byte, so
        // both kinds of damage appear in the first cue.
        if (invalid_utf8 && cue == 1) out += " caf\xC3 \xE4\xBD";
        out += "\n\n";
    }
    return out;
}

// Replaces whatever the file held. The "half" reports depend on this: their second call writes the
// complete text from the start, not just the rest.
bool write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << bytes;
    // Flushing here lets a failed write, such as on a full disk, show in the result. Left to the
    // destructor it would pass unnoticed.
    return static_cast<bool>(out.flush());
}

// Apart from the model path and the GPU setting these lines are constant, so the same sizes are
// printed for any model file.
void print_model_load(const Parameters& parameters) {
    if (parameters.no_prints) return;
    std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n", parameters.model.c_str());
    std::fprintf(stderr, "whisper_init_with_params_no_state: use gpu    = %d\n", parameters.use_gpu ? 1 : 0);
    std::fprintf(stderr, "whisper_init_with_params_no_state: flash attn = 1\n");
    std::fprintf(stderr, "whisper_init_with_params_no_state: gpu_device = 0\n");
    std::fprintf(stderr, "whisper_init_with_params_no_state: dtw        = 0\n");
    std::fprintf(stderr, "whisper_init_with_params_no_state: devices    = 1\n");
    std::fprintf(stderr, "whisper_init_with_params_no_state: backends   = 1\n");
    std::fprintf(stderr, "whisper_model_load: loading model\n");
    std::fprintf(stderr, "whisper_model_load: n_vocab       = 51866\n");
    std::fprintf(stderr, "whisper_model_load: n_audio_ctx   = 1500\n");
    std::fprintf(stderr, "whisper_model_load: n_audio_state = 1280\n");
    std::fprintf(stderr, "whisper_model_load: n_audio_head  = 20\n");
    std::fprintf(stderr, "whisper_model_load: n_audio_layer = 32\n");
    std::fprintf(stderr, "whisper_model_load: n_text_ctx    = 448\n");
    std::fprintf(stderr, "whisper_model_load: n_text_layer  = 4\n");
    std::fprintf(stderr, "whisper_model_load: n_mels        = 128\n");
    std::fprintf(stderr, "whisper_model_load: ftype         = 1\n");
    std::fprintf(stderr, "whisper_model_load: type          = 5 (large v3)\n");
    std::fprintf(stderr, "whisper_model_load:      CPU total size =  1623.92 MB\n");
    std::fprintf(stderr, "whisper_model_load: model size    = 1623.92 MB\n");
    std::fprintf(stderr, "whisper_init_state: kv self size  =   10.49 MB\n");
    std::fprintf(stderr, "whisper_init_state: compute buffer (encode) =  212.29 MB\n");
}

int fail_model_load(const Parameters& parameters) {
    if (!parameters.no_prints) {
        std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n",
                     parameters.model.c_str());
        std::fprintf(stderr, "whisper_model_load: loading model\n");
        std::fprintf(stderr, "whisper_model_load: invalid model data (bad magic)\n");
        std::fprintf(stderr, "whisper_init_with_params_no_state: failed to load model\n");
    }
    // Printed even with -np, so status 3 never comes without a reason on standard error.
    std::fprintf(stderr, "error: failed to initialize whisper context\n");
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    // The order of the first steps matters: the log comes before the scenario so that even a run
    // with an unusable scenario file is recorded, and both come before parsing, which may end the
    // process.
    append_call_log(program, argc, argv);
    const Scenario scenario = load_scenario(program);

    // A loader error strikes before a program sees its arguments, so this is settled before
    // parsing and even a refused option does not change the outcome.
    if (scenario.mode == "loader-failure") {
        std::fprintf(stderr,
                     "%s: error while loading shared libraries: libwhisper.so.1: cannot open shared object file: "
                     "No such file or directory\n",
                     program);
        return 127;
    }
    // Has to come before parsing, as the later steps print messages. Without "quiet", the mode
    // "exit" takes effect inside the input loop instead.
    if (scenario.mode == "exit" && scenario.quiet) return scenario.exit_code;

    Parameters parameters = parse_arguments(argc, argv);
    std::vector<std::string> inputs;
    for (const std::string& input : parameters.inputs) {
        // A missing file is reported and dropped, and the run goes on with the others. The index
        // in the loop below counts only the inputs kept here, and it is this index that selects
        // the output base and the waits. A lone "-" is kept without looking for a file.
        if (input != "-" && !fs::exists(input)) {
            std::fprintf(stderr, "error: input file not found '%s'\n", input.c_str());
            continue;
        }
        inputs.push_back(input);
    }
    // Reached both when no input was given and when none of the given files exists.
    if (inputs.empty()) {
        std::fprintf(stderr, "error: no input files specified\n");
        print_usage(program);
        return 2;
    }
    // Ends with status 0 although nothing was transcribed, so the caller has to judge by the
    // message or the absent files.
    if (parameters.language != "auto" && std::find(std::begin(kLanguages), std::end(kLanguages),
                                                    parameters.language) == std::end(kLanguages)) {
        std::fprintf(stderr, "error: unknown language '%s'\n", parameters.language.c_str());
        print_usage(program);
        return 0;
    }

    // The real tool fails the same way for a missing model and for one it cannot read.
    if (scenario.mode == "model-failure" || !std::ifstream(parameters.model, std::ios::binary)) {
        return fail_model_load(parameters);
    }
    // Being able to open the model file is enough to get here; its contents are not read, so a
    // test can use an empty file.
    print_model_load(parameters);

    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const std::string& input = inputs[index];
        // Counted from 0, so a value of 1 waits after the first input is finished and before the
        // second is opened. Outputs of earlier inputs are complete by then, unless the scenario
        // withheld or cut them.
        if (static_cast<int>(index) == scenario.wait_before_input) wait_for_control_file(scenario);

        const auto samples = wav_samples(input);
        // An unreadable input is skipped without changing the final status, which can still be 0.
        if (!samples) {
            std::fprintf(stderr, "error: failed to read audio file '%s'\n", input.c_str());
            continue;
        }
        // At 16000 samples per second, 16 samples make one millisecond: 48000 samples last 3000
        // ms. A remainder below 16 samples is dropped.
        const auto duration_ms = static_cast<std::int64_t>(*samples / 16);
        if (!parameters.no_prints) {
            std::fprintf(stderr, "\nsystem_info: n_threads = %d / %u | WHISPER : COREML = 0 | OPENVINO = 0 | CPU : SSE3 = 1 | AVX2 = 1 |\n\n",
                         parameters.threads, std::thread::hardware_concurrency());
            std::fprintf(stderr,
                         "main: processing '%s' (%llu samples, %.1f sec), %d threads, 1 processors, 5 beams + best "
                         "of 5, lang = %s, task = transcribe, timestamps = 1 ...\n\n",
                         input.c_str(), static_cast<unsigned long long>(*samples), static_cast<double>(*samples) / 16000.0,
                         parameters.threads, parameters.language.c_str());
        }

        // Progress moves in steps of 5 with no real work behind it, so "waitAtPercent" takes
        // effect only for a multiple of 5 from 5 to 100. A value of 42 would never match.
        for (int percent = 5; percent <= 100; percent += 5) {
            // Strikes at 35, after the progress lines up to 30. SIGKILL cannot be caught and no
            // exit handlers run, so standard error is flushed first; no output of this input has
            // been written yet.
            if (scenario.mode == "signal" && percent > 30) {
                std::fflush(stderr);
                ::raise(SIGKILL);
            }
            // Fails at 15, after the lines for 5 and 10. The messages appear even with -np, and
            // the status 10 ends the whole run, so later inputs are not processed.
            if (scenario.mode == "out-of-memory" && percent > 10) {
                std::fprintf(stderr, "ggml_aligned_malloc: insufficient memory (attempted to allocate 2048.00 MB)\n");
                std::fprintf(stderr, "ggml_backend_cpu_buffer_type_alloc_buffer: failed to allocate buffer of size 2147483648\n");
                std::fprintf(stderr, "whisper_full_with_state: failed to encode\n");
                std::fprintf(stderr, "%s: failed to process audio\n", program);
                return 10;
            }
            if (parameters.print_progress) {
                std::fprintf(stderr, "whisper_print_progress_callback: progress = %3d%%\n", percent);
            }
            // The wait comes after the progress line, so with -pp a watcher sees "progress =  50%"
            // before the run stops at 50. Only the first input kept by main waits, and only if its
            // audio could be read.
            if (index == 0 && percent == scenario.wait_at_percent) {
                std::fflush(stderr);
                wait_for_control_file(scenario);
            }
        }

        // "segments" wins over "timeline", and generated words are used only when neither is
        // given. The first ignores the input, the second depends on its window and the third on
        // its length.
        std::vector<Segment> segments = scenario.segments   ? scenario_segments(*scenario.segments)
                                        : scenario.timeline ? timeline_segments(*scenario.timeline, input)
                                                            : generated_segments(duration_ms, scenario.invalid_utf8);
        finish_segments(segments);
        // Clearing the list here empties standard output, the text file and the report together,
        // even when the scenario supplies its own segments.
        if (scenario.mode == "no-speech") segments.clear();
        for (const Segment& segment : segments) {
            std::printf("[%s --> %s]  %s\n", timestamp(segment.from, false).c_str(), timestamp(segment.to, false).c_str(),
                        segment.text.c_str());
        }
        // Standard output is buffered when it is a pipe. Flushing now lets a reader see the lines
        // before the delays below.
        std::fflush(stdout);

        // Comes after the transcript lines but before the output files, so the first readable
        // input leaves text on standard output and no files.
        if (scenario.mode == "exit") {
            std::fprintf(stderr, "%s: failed to process audio\n", program);
            return scenario.exit_code;
        }

        // The suffix is added to the base without removing an existing extension: talk.wav without
        // -of gives talk.wav.json.
        const std::string base = index < parameters.output_bases.size() ? parameters.output_bases[index] : input;
        if (parameters.output_txt) {
            std::string text;
            for (const Segment& segment : segments) text += segment.text + "\n";
            write_all(base + ".txt", text);
        }
        if (parameters.output_srt) {
            std::string srt;
            // Without speech the file is still written, but empty. Otherwise the scenario's text
            // is used as it stands for every input, and cues are generated only when it gives
            // none.
            if (scenario.mode == "no-speech") srt = "";
            else if (scenario.srt) srt = *scenario.srt;
            else srt = generated_srt(duration_ms, scenario.invalid_utf8);
            std::fprintf(stderr, "output_srt: saving output to '%s.srt'\n", base.c_str());
            if (!write_all(base + ".srt", srt)) std::fprintf(stderr, "output_srt: failed to open '%s.srt' for writing\n", base.c_str());
        }
        if (parameters.output_json) {
            // Reports are selected by file name without the folder, so inputs of the same name in
            // different folders share one entry. A name that is not listed gives an empty string
            // and the report is written at once.
            const std::string name = fs::path(input).filename().string();
            const std::string how = scenario.reports.is_object() ? scenario.reports.value(name, std::string()) : "";
            const std::string report = json_report(parameters, segments, parameters.output_json_full);
            const std::string path = base + ".json";
            // Skips the message as well as the file. Nothing else follows for this input, so
            // continuing loses no other output.
            if (how == "never") continue;
            // Printed before any delay, so this message does not show that the report is already
            // there; a reader has to check the file itself.
            std::fprintf(stderr, "output_json: saving output to '%s'\n", path.c_str());
            const auto pause = std::chrono::milliseconds(scenario.report_delay_ms);
            if (how == "late") std::this_thread::sleep_for(pause);
            // Both write the first half of the bytes, 1000 of 2001 for example, which is not valid
            // JSON. "cut" leaves it so, while "half" pauses and then replaces it with the full
            // report, so a reader that looks in between meets an incomplete file.
            if (how == "half" || how == "cut") {
                write_all(path, report.substr(0, report.size() / 2));
                if (how == "cut") continue;
                std::this_thread::sleep_for(pause);
            }
            write_all(path, report);
        }
    }

    // The times are fixed text and do not measure this run.
    if (!parameters.no_prints) {
        std::fprintf(stderr, "\nwhisper_print_timings:     load time =   412.08 ms\n");
        std::fprintf(stderr, "whisper_print_timings:    total time =  1042.77 ms\n");
    }
    // Also the status when inputs were skipped as unreadable or reports were withheld, so success
    // has to be judged by the files.
    return 0;
}
