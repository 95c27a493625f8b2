/*
 * Turns a speech report into a list of timed words. read_alignment_words loads and parses the
 * file, then collect_alignment_words walks the whole document and hands each "tokens" array to
 * build_words, which joins tokens into words and converts milliseconds to seconds. Only after the
 * walk are the times checked and the words sorted, so a caller that uses collect_alignment_words
 * directly gets them unchecked and in walk order.
 */
#include "media/alignment/word_timings.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/text/number_text.hpp"
#include "media/alignment/unicode_classes.hpp"

namespace media {

namespace {

// A report of a long window is a few megabytes; anything far larger is not one.
constexpr std::size_t kMaxReportBytes = 512u * 1024 * 1024;

// Only Number means that a value was written; for the other two the caller's variable keeps what
// it had.
enum class Kind { Missing, Unusable, Number };

/** Milliseconds from a JSON number, or from a string that spells one. */
Kind read_milliseconds(const base::Json& offsets, const char* key, double& value) {
    auto found = offsets.find(key);
    if (found == offsets.end()) return Kind::Missing;
    if (found->is_number()) {
        value = found->get<double>();
        return Kind::Number;
    }
    if (found->is_string()) {
        auto parsed = base::parse_float(found->get_ref<const std::string&>());
        if (!parsed) return Kind::Unusable;
        value = *parsed;
        return Kind::Number;
    }
    return Kind::Missing;
}

// Tokens are pieces of words, and a leading space marks where a new word begins. " Hel" (0 to 200,
// p 0.9) followed by "lo" (200 to 400, p 0.5) gives "Hello" from 0 to 0.4 with confidence 0.5. The
// open word is local to one call, so words cannot run from one token list into the next.
void build_words(const base::Json& tokens, std::vector<AlignmentWord>& words) {
    std::optional<AlignmentWord> current;
    for (const base::Json& token : tokens) {
        if (!token.is_object()) continue;
        auto text_member = token.find("text");
        // The untrimmed text is kept because its leading space decides below whether a word
        // starts; trimmed is a view into it.
        const std::string raw =
            text_member != token.end() && text_member->is_string() ? text_member->get<std::string>() : std::string();
        const std::string_view trimmed = trim_white_space(raw);

        auto offsets = token.find("offsets");
        if (offsets == token.end() || !offsets->is_object() || offsets->empty()) continue;
        double from = 0;
        double to = 0;
        const Kind to_kind = read_milliseconds(*offsets, "to", to);
        if (to_kind == Kind::Missing) continue;
        if (read_milliseconds(*offsets, "from", from) != Kind::Number || to_kind != Kind::Number) continue;
        if (trimmed.empty()) continue;
        const double start = from / 1000.0;
        const double end = to / 1000.0;

        // Markers of segments and timestamps look like "[_BEG_]", "[_TT_150]".
        if (trimmed.front() == '[' && trimmed.back() == ']') continue;
        if (end <= start) continue;  // a NaN passes; the reading's check refuses the word

        // Punctuation lends its text to the open word but changes neither its end nor its
        // confidence. With no word open it is dropped, so no word starts with a separate
        // punctuation token.
        if (!has_letter_or_digit(trimmed)) {
            if (current) current->text += trimmed;
            continue;
        }
        std::optional<double> probability;
        if (auto p = token.find("p"); p != token.end() && p->is_number()) probability = p->get<double>();

        if (starts_with_white_space(raw) || !current) {
            if (current) words.push_back(std::move(*current));
            current = AlignmentWord{std::string(trimmed), start, end, probability};
        } else {
            current->text += trimmed;
            // The end is taken from the latest token even if it is earlier than before. Tokens out
            // of order can thus yield a word that ends before it starts, which
            // read_alignment_words refuses.
            current->end = end;
            // The lowest probability wins, and a word that has none yet takes the first one that
            // arrives.
            if (probability) current->confidence = current->confidence ? std::min(*current->confidence, *probability) : *probability;
        }
    }
    if (current) words.push_back(std::move(*current));
}

}  // namespace

base::Json to_json(const AlignmentWord& word) {
    base::Json json = base::Json::object();
    json["text"] = word.text;
    json["start"] = word.start;
    json["end"] = word.end;
    json["confidence"] = word.confidence ? base::Json(*word.confidence) : base::Json(nullptr);
    return json;
}

// An object's own token list comes before its members, and the walk then enters every member,
// including that list. The order matters for words with equal starts, since the later sort keeps
// it.
void collect_alignment_words(const base::Json& document, std::vector<AlignmentWord>& words) {
    if (document.is_array()) {
        for (const base::Json& element : document) collect_alignment_words(element, words);
        return;
    }
    if (!document.is_object()) return;
    if (auto tokens = document.find("tokens"); tokens != document.end() && tokens->is_array()) build_words(*tokens, words);
    // Members in ascending byte order of their names, whatever order the document has.
    std::vector<const base::Json::object_t::value_type*> members;
    // Pointers let the members be sorted without copying their subtrees.
    for (const auto& member : document.get_ref<const base::Json::object_t&>()) members.push_back(&member);
    std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* member : members) collect_alignment_words(member->second, words);
}

base::Result<std::vector<AlignmentWord>> read_alignment_words(const std::filesystem::path& path) {
    auto bytes = base::read_regular_file(path, kMaxReportBytes, base::Links::Follow);
    if (!bytes) return base::error("missing result file: " + bytes.error());
    // The speech tool writes raw bytes; a split character must not keep a window unfinished.
    const std::string text = base::is_valid_utf8(*bytes) ? std::move(*bytes) : base::repair_utf8(*bytes);

    auto document = base::parse_json(text);
    // Any parse failure gets this message, not just a file cut short.
    if (!document) return base::error("result JSON is still incomplete");

    std::vector<AlignmentWord> words;
    collect_alignment_words(*document, words);
    if (words.empty()) return base::error("result JSON has no timestamped spoken words");
    // One bad word refuses the whole report. This has to come before the sort, because a NaN start
    // would break the strict ordering that the comparison must provide.
    for (const AlignmentWord& word : words) {
        if (!std::isfinite(word.start) || !std::isfinite(word.end) || !(word.end > word.start)) {
            return base::error("result JSON has invalid spoken-word timestamps");
        }
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const AlignmentWord& a, const AlignmentWord& b) { return a.start < b.start; });
    return words;
}

}  // namespace media
