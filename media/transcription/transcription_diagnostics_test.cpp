/*
 * Checks the text rules of the diagnostics with tables of input and expected output, and the line
 * reader with a real pipe and thread. Each table row is traced by its text or name, so a failure
 * shows which input broke. The expected values record exact behaviour, including the order of the
 * category table and the byte at which a report is cut.
 */
#include "media/transcription/transcription_diagnostics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "base/files/utf8.hpp"
#include "media/transcription/speech_tool_process.hpp"

namespace media {
namespace {

TEST(WhisperProgress, OnlyTheFirstWordAfterTheMarkerCounts) {
    struct Case {
        const char* line;
        std::optional<double> percent;
    };
    // The rows without a value matter as much as the others: a "%" followed by more text, a
    // missing number and a second marker on the line all give nothing.
    const Case cases[] = {
        {"whisper_print_progress_callback: progress =  45%", 45},
        {"progress =   5%", 5},
        {"progress = 7.5%%", 7.5},
        {"progress = 130%", 130},  // not clamped
        {"progress = 12% done", std::nullopt},
        {"progress =", std::nullopt},
        {"progress = soon", std::nullopt},
        {"whisper_model_load: n_audio_ctx = 1500", std::nullopt},
        {"progress = 10% progress = 20%", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        EXPECT_EQ(whisper_progress(test.line), test.percent);
    }
}

TEST(WhisperFailure, TheFirstMatchingRowOfTheTableWins) {
    struct Case {
        const char* log;
        const char* category;
    };
    // Some logs match more than one row. The second has "out of memory" on its first line, yet
    // "runtime" is expected because that row stands first in the table. The GLIBC line matches
    // only after lowering.
    const Case cases[] = {
        {"whisper_init: Failed To Load Model\n", "model"},
        {"out of memory\ndyld: Library not loaded: @rpath/libwhisper.dylib\n", "runtime"},
        {"whisper-cli: error while loading shared libraries: libgomp.so.1: cannot open shared object file\n", "runtime"},
        {"/lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.38' not found\n", "runtime"},
        {"ggml_backend_cpu_buffer_type_alloc_buffer: failed to allocate buffer\n", "memory"},
        {"terminate called after throwing an instance of 'std::bad_alloc'\n", "memory"},
        {"main: processing 'input.wav' (16000 samples)\n", "audio"},
        {"whisper_model_load: n_audio_ctx   = 1500\n", "audio"},
        {"", "unknown"},
        {"segmentation fault\n", "unknown"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.log);
        EXPECT_EQ(classify_whisper_failure(test.log).category, test.category);
    }
    EXPECT_EQ(classify_whisper_failure("").message,
              "Whisper stopped before it could make a transcript. Try again or export diagnostics.");
}

TEST(WhisperLog, KeepsLinesUntilItHasReachedItsLimit) {
    WhisperLog log;
    const std::string line(100, 'x');
    // Offers 20,200 bytes, well past the limit, so the later calls must leave the log unchanged.
    for (int i = 0; i < 200; ++i) log.add(line);
    // 119 lines of 101 bytes: the last one starts below 12,000 bytes and is kept whole.
    EXPECT_EQ(log.text().size(), 119u * 101u);
    // A final newline shows that the last line was not cut in the middle.
    EXPECT_EQ(log.text().back(), '\n');
}

TEST(DiagnosticRedaction, PathsAreHiddenAndTheReportIsCappedAtACharacter) {
    // This home lies outside /home and /Users, so "loaded from:/var/lib/alice" can only be hidden
    // by the search for the home folder itself: that word neither starts with a slash nor contains
    // a general home prefix.
    const std::filesystem::path home = "/var/lib/alice";
    struct Case {
        const char* name;
        std::string log;
        std::string redacted;
    };
    const std::vector<Case> cases = {
        {"a quoted path under /home", "main: processing '/home/alice/Interview 1.wav' (16000 samples)\n",
         "main: processing [path] (16000 samples)"},
        {"a quoted path without its closing quote", "processing '/home/alice/Interview\n", "processing [path]"},
        {"a quoted path elsewhere", "output_srt: saving output to '/tmp/x/transcript.srt'\n",
         "output_srt: saving output to [path]"},
        {"the home folder itself", "model=/var/lib/alice/m.bin loaded from:/var/lib/alice\n", "[path] loaded [path]"},
        {"a word that begins with a slash", "open /opt/orvane/whisper failed\n", "open [path] failed"},
        {"a macOS user folder", "at file:///Users/bob/x\n", "at [path]"},
        {"a doubled backslash", "C:\\\\Users\\\\bob\\\\x.wav not found\n", "[path] not found"},
        {"a single backslash stays", "escape\\n here\n", "escape\\n here"},
        {"blank lines are dropped and spaces become one", "a   b\n\n \t \nc\n", "a b\nc"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(redact_whisper_log(test.log, home), test.redacted);
    }

    // "é" is two bytes; with 3,999 bytes before it, byte 4,000 falls inside it.
    const std::string long_line = std::string(3999, 'a') + "\xC3\xA9" + "bcd";
    // The first line alone has 4,004 bytes, so the cut falls in it and "next line" must not
    // appear. Stepping back from byte 4,000 to the start of "é" leaves 3,999 bytes.
    const std::string cut = redact_whisper_log(long_line + "\nnext line\n", home);
    EXPECT_EQ(cut, std::string(3999, 'a'));

    // Each line carries a three-byte character at a shifting offset, and together they pass 10,000
    // bytes. Stepping back over such a character removes at most two bytes, which the lower bound
    // below allows for.
    std::string many;
    for (int i = 0; i < 500; ++i) many += "line \xE2\x82\xAC" + std::to_string(i) + " of the log\n";
    const std::string capped = redact_whisper_log(many, home);
    EXPECT_LE(capped.size(), 4000u);
    EXPECT_GE(capped.size(), 3997u);
    EXPECT_TRUE(base::is_valid_utf8(capped));
}

TEST(WhisperStream, LinesArriveAtEitherSeparatorAndTheLastOneAtTheEnd) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    auto channel = std::make_shared<LineChannel>();
    ReaderThreads readers;
    // The only sender goes to the reader thread, and the test keeps none. That is what lets the
    // receiving loop below end once the thread has reached the end of the pipe.
    readers.add(drain_whisper_stream(base::UniqueFd(pipe_ends[0]), LineChannel::Sender(channel), true));
    auto write = [&](std::string_view bytes) { ASSERT_EQ(::write(pipe_ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); };

    write("progress =  5%\r");
    // Received while the pipe is still open: a "\r" alone ends the line.
    auto first = channel->receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "progress =  5%");
    EXPECT_TRUE(first->from_standard_error);

    // The separators at the start enclose only empty lines, which are not sent. The lone byte C3
    // is followed by a space, so it is invalid UTF-8 and arrives as the replacement character. The
    // last line has no separator and is sent because the pipe closes.
    write("\r\n\nsecond\ncaf\xC3 third");
    ::close(pipe_ends[1]);
    // Receiving until the channel ends also proves that no extra line follows the two expected
    // ones.
    std::vector<std::string> rest;
    while (auto line = channel->receive()) rest.push_back(line->text);
    EXPECT_EQ(rest, (std::vector<std::string>{"second", "caf\xEF\xBF\xBD third"}));
}

}  // namespace
}  // namespace media
