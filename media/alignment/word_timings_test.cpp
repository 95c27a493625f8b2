/*
 * Checks the report reader through real files: each case writes a report to a temporary folder,
 * reads it back with read_alignment_words, and compares the words or the exact error text. The
 * helpers token and report assemble the JSON by joining strings, which lets a case plant broken
 * bytes or wrongly typed values that a JSON writer would not produce. Separate tests cover files
 * that cannot be read and the written form of a word.
 */
#include "media/alignment/word_timings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Times are in seconds here, while the tokens in the reports give milliseconds.
struct Expected {
    std::string text;
    double start;
    double end;
    std::optional<double> confidence;
};

/** A report in the speech tool's shape with one segment per token list. */
std::string report(const std::vector<std::string>& token_lists) {
    std::string segments;
    for (const std::string& tokens : token_lists) {
        if (!segments.empty()) segments += ",";
        // Each list gets a segment of its own, so a case with two lists tests the border between
        // segments. The segment's own "text" and "offsets" must not show up as a word, since only
        // entries of a "tokens" array are read.
        segments += R"({"offsets":{"from":0,"to":1000},"text":"x","tokens":[)" + tokens + "]}";
    }
    return R"({"systeminfo":"CPU","transcription":[)" + segments + "]}";
}

// The arguments go into the JSON unescaped. Passing 1500 makes a number, while passing it with its
// own quotes makes a string, which is how cases reach the reader's handling of times written as
// text. An empty p leaves the member out altogether.
std::string token(const std::string& text, const std::string& from, const std::string& to, const std::string& p = "") {
    std::string json = R"({"text":")" + text + R"(","offsets":{"from":)" + from + R"(,"to":)" + to + "}";
    if (!p.empty()) json += R"(,"p":)" + p;
    return json + "}";
}

// An empty error means that the read must succeed and give exactly these words; otherwise the
// words are ignored and the message has to match.
struct Case {
    const char* name;
    std::string content;
    std::vector<Expected> words;
    std::string error;
};

// In the first case "," spans 480 to 500 with p 0.3, yet the word stays at end 0.48 and confidence
// 0.9, because punctuation adds only text. In the ordering case the walk visits "a" before "b" and
// collects earlier, second, first; sorting moves first to the front and leaves the two words that
// start at 0.1 as they were.
TEST(WordTimings, ReportsReadAsTheWordsTheirTokensSpell) {
    // The cut report keeps 60 bytes, which end inside the first segment's offsets, so its brackets
    // never close. In the invalid UTF-8 case C3 becomes one U+FFFD and E4 BD together become
    // another; the second stands alone in its token, counts as punctuation and leaves the end at
    // 0.3. The NaN start slips past the token check because comparing with NaN is false, and the
    // finiteness check then refuses it.
    const std::vector<Case> cases = {
        {"punctuation joins the word before it without moving its end",
         report({token(" Hello", "0", "480", "0.9") + "," + token(",", "480", "500", "0.3") + "," +
                 token(" world", "600", "900", "0.8") + "," + token("!", "900", "950", "0.1")}),
         {{"Hello,", 0, 0.48, 0.9}, {"world!", 0.6, 0.9, 0.8}}, ""},
        {"a token without a leading space continues the word and lowers its confidence",
         report({token(" Hel", "0", "200", "0.9") + "," + token("lo", "200", "400", "0.5")}),
         {{"Hello", 0, 0.4, 0.5}}, ""},
        {"a confidence stays null until a continuing token brings one",
         report({token(" Un", "0", "100") + "," + token("be", "100", "200") + "," + token("lievable", "200", "300", "0.7")}),
         {{"Unbelievable", 0, 0.3, 0.7}}, ""},
        {"special tokens are dropped and a lone bracket is punctuation",
         report({token("[_BEG_]", "0", "0") + "," + token(" yes", "0", "300", "0.6") + "," + token("[", "300", "310") +
                 "," + token("[_TT_150]", "300", "3000")}),
         {{"yes[", 0, 0.3, 0.6}}, ""},
        {"a token of zero length is dropped whatever its text",
         report({token(" gone", "500", "500", "0.9") + "," + token(" kept", "500", "700", "0.9")}),
         {{"kept", 0.5, 0.7, 0.9}}, ""},
        {"offsets written as text are read, text that is no number drops the token",
         report({token(" one", "\"1500\"", "\"1800\"", "0.9") + "," + token(" two", "\"soon\"", "\"2500\"", "0.9") + "," +
                 token(" three", "2600.5", "2900", "0.9")}),
         {{"one", 1.5, 1.8, 0.9}, {"three", 2.6005, 2.9, 0.9}}, ""},
        {"a leading punctuation token is dropped and a first token without a space starts a word",
         report({token("-", "0", "100") + "," + token("so", "100", "300", "0.4")}), {{"so", 0.1, 0.3, 0.4}}, ""},
        {"words never run across segments",
         report({token(" end", "0", "300", "0.9"), token("ing", "300", "500", "0.8")}),
         {{"end", 0, 0.3, 0.9}, {"ing", 0.3, 0.5, 0.8}}, ""},
        {"a probability that is not a number counts as absent",
         report({token(" maybe", "0", "300", "\"high\"")}), {{"maybe", 0, 0.3, std::nullopt}}, ""},
        {"tokens without usable offsets are skipped",
         report({R"({"text":" a"},{"text":" b","offsets":{}},{"text":" c","offsets":{"from":0}},)"
                 R"({"text":" d","offsets":{"from":null,"to":5}},{"text":" e","offsets":{"from":1,"to":true}},)" +
                 token("   ", "0", "100") + "," + token(" f", "0", "100", "1")}),
         {{"f", 0, 0.1, 1.0}}, ""},
        {"words are ordered by start, equal starts keep the order of the walk",
         R"({"b":{"tokens":[)" + token(" second", "100", "200") + "," + token(" first", "0", "50") +
             R"(]},"a":{"tokens":[)" + token(" earlier", "100", "300") + "]}}",
         {{"first", 0, 0.05, std::nullopt}, {"earlier", 0.1, 0.3, std::nullopt}, {"second", 0.1, 0.2, std::nullopt}}, ""},
        {"invalid UTF-8 is replaced and the report still completes",
         report({token(" caf\xC3", "0", "300", "0.9") + "," + token(" \xE4\xBD", "300", "600", "0.9")}),
         // U+FFFD is a symbol, so the cut character joins the word before it as punctuation.
         {{"caf\xEF\xBF\xBD\xEF\xBF\xBD", 0, 0.3, 0.9}}, ""},
        {"a report cut short by a writer that has not finished",
         report({token(" Hello", "0", "480", "0.9")}).substr(0, 60), {}, "result JSON is still incomplete"},
        {"a report of special tokens only", report({token("[_BEG_]", "0", "0") + "," + token("[_TT_50]", "0", "1000")}), {},
         "result JSON has no timestamped spoken words"},
        {"a report without token lists", R"({"transcription":[{"text":" hi"}]})", {},
         "result JSON has no timestamped spoken words"},
        {"a time spelled NaN passes the token check and fails the reading",
         report({token(" what", "\"NaN\"", "500")}), {}, "result JSON has invalid spoken-word timestamps"},
        {"tokens out of order give a word that ends before it starts",
         report({token(" back", "500", "900") + "," + token("wards", "100", "200")}), {},
         "result JSON has invalid spoken-word timestamps"},
        {"a byte-order mark makes no JSON document", "\xEF\xBB\xBF" + report({token(" x", "0", "1")}), {},
         "result JSON is still incomplete"},
    };

    // The trace puts the case's name into any failure message, since all cases share the same
    // assertions.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh folder for each case keeps one report from being read in place of another.
        TempFolder folder;
        write_file(folder / "alignment-0.wav.json", test.content);
        auto words = read_alignment_words(folder / "alignment-0.wav.json");
        if (!test.error.empty()) {
            ASSERT_FALSE(words);
            EXPECT_EQ(words.error(), test.error);
            continue;
        }
        ASSERT_TRUE(words) << words.error();
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the expected size.
        ASSERT_EQ(words->size(), test.words.size());
        for (std::size_t i = 0; i < test.words.size(); ++i) {
            EXPECT_EQ((*words)[i].text, test.words[i].text);
            // Times come from a division by 1000, so a few units of rounding in the last place are
            // tolerated.
            EXPECT_DOUBLE_EQ((*words)[i].start, test.words[i].start);
            EXPECT_DOUBLE_EQ((*words)[i].end, test.words[i].end);
            // Confidences are compared exactly: the reader only picks the smaller of two values
            // and never calculates a new one.
            EXPECT_EQ((*words)[i].confidence, test.words[i].confidence);
        }
    }
}

// Both failures happen while reading the file, before any parsing, and share the prefix that
// read_alignment_words puts in front of the system's message.
TEST(WordTimings, AMissingOrUnreadableReportNamesTheSystemError) {
    TempFolder folder;
    auto missing = read_alignment_words(folder / "alignment-0.wav.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing result file: No such file or directory (os error 2)");

    // A directory exists under the report's name but is not a regular file, so the read has to
    // fail even though the path is found.
    std::filesystem::create_directory(folder / "alignment-1.wav.json");
    auto directory = read_alignment_words(folder / "alignment-1.wav.json");
    ASSERT_FALSE(directory);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(directory.error().rfind("missing result file: ", 0), 0u) << directory.error();
}

TEST(WordTimings, WordsAreWrittenWithTheirKeysInOrder) {
    // The text is compared as a whole, so a change in key order fails as surely as a wrong value.
    EXPECT_EQ(base::dump_compact(to_json(AlignmentWord{"Hello,", 0.5, 0.75, 0.9})),
              R"({"text":"Hello,","start":0.5,"end":0.75,"confidence":0.9})");
    // Whole seconds still carry a decimal point because the fields are doubles, and an absent
    // confidence is written as null, not left out.
    EXPECT_EQ(base::dump_compact(to_json(AlignmentWord{"so", 1, 2, std::nullopt})),
              R"({"text":"so","start":1.0,"end":2.0,"confidence":null})");
}

}  // namespace
}  // namespace media
