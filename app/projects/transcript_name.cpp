#include "app/projects/transcript_name.hpp"

#include <algorithm>
#include <optional>

namespace app::projects {

namespace {

constexpr std::string_view kNameMember = "transcriptFile";

// Walks the top level of a JSON object's text, stepping over every value without reading
// it. It checks only what it needs to find its way: a text that is not JSON may pass.
class TopLevelScan {
public:
    explicit TopLevelScan(std::string_view text) : text_(text) {}

    bool take(char expected) {
        skip_space();
        if (at_ >= text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }
    bool at_string() {
        skip_space();
        return at_ < text_.size() && text_[at_] == '"';
    }
    // A string's content as written; `escaped` tells whether it holds an escape, which the
    // raw content does not spell out.
    bool string(std::string_view& content, bool& escaped) {
        if (!at_string()) return false;
        const std::size_t start = ++at_;
        escaped = false;
        for (; at_ < text_.size(); ++at_) {
            if (text_[at_] == '\\') {
                escaped = true;
                ++at_;
            } else if (text_[at_] == '"') {
                content = text_.substr(start, at_++ - start);
                return true;
            }
        }
        return false;
    }
    bool skip_value() {
        skip_space();
        if (at_ >= text_.size()) return false;
        std::string_view ignored;
        bool escaped = false;
        if (text_[at_] == '"') return string(ignored, escaped);
        if (text_[at_] != '{' && text_[at_] != '[') {
            while (at_ < text_.size() && std::string_view(",}] \t\n\r").find(text_[at_]) == std::string_view::npos) ++at_;
            return true;
        }
        // A container: to the bracket that closes it, strings stepped over whole.
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                if (!string(ignored, escaped)) return false;
                continue;
            }
            ++at_;
            if (c == '{' || c == '[') ++depth;
            else if ((c == '}' || c == ']') && --depth == 0) return true;
        }
        return false;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The reader's own answer, for the texts the scan leaves to it.
std::string name_by_reading(std::string_view document_text) {
    auto document = base::parse_json(document_text);
    return document ? transcript_name_of(*document) : std::string(kDefaultTranscriptName);
}

}  // namespace

std::string transcript_name_in(std::string_view document_text) {
    TopLevelScan scan(document_text);
    if (!scan.take('{')) return name_by_reading(document_text);
    std::optional<std::string> name;  // the last member's string value; none for another value
    if (scan.take('}')) return kDefaultTranscriptName;
    do {
        std::string_view key;
        bool escaped = false;
        if (!scan.string(key, escaped) || escaped || !scan.take(':')) return name_by_reading(document_text);
        if (key != kNameMember) {
            if (!scan.skip_value()) return name_by_reading(document_text);
        } else if (scan.at_string()) {
            std::string_view value;
            if (!scan.string(value, escaped) || escaped) return name_by_reading(document_text);
            name = std::string(value);
        } else {
            name.reset();
            if (!scan.skip_value()) return name_by_reading(document_text);
        }
    } while (scan.take(','));
    if (!scan.take('}')) return name_by_reading(document_text);
    return name.value_or(kDefaultTranscriptName);
}

std::string transcript_name_of(const base::Json& document) {
    if (document.is_object()) {
        if (auto found = document.find(kNameMember); found != document.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return kDefaultTranscriptName;
}

bool stays_inside(const std::string& name) {
    if (name.empty()) return true;
    if (name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace app::projects
