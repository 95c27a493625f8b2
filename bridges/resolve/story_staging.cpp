/*
 * Checks a story, then puts its XML, a JSON record and current-story.lua into the bridge folder.
 * The record doubles as the mark of a finished first staging: when it exists, the staged XML is
 * compared with the new one and neither file is rewritten; when it does not, both are written, XML
 * first. current-story.lua comes last in either case, so it names an XML that is already in place.
 * Stories arrive as JSON objects or four-element arrays, and the readers check shape and types
 * while the staging call checks the content.
 */
#include "bridges/resolve/story_staging.hpp"

#include <cstdint>

#include "base/files/guarded_read.hpp"
#include "base/files/utf8.hpp"
#include "base/json_fields.hpp"
#include "bridges/resolve/resolve_files.hpp"
#include "bridges/resolve/resolve_folders.hpp"

namespace resolve {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "ResolveStory";
constexpr std::size_t kFieldCount = 4;

// Elements are matched by position, so their order here is part of the format. The length is
// checked first, which keeps the four index reads in range; three elements give "invalid length 3,
// expected struct ResolveStory with 4 elements".
base::Result<ResolveStory> read_array(const base::Json& items) {
    if (items.size() < kFieldCount) {
        return base::error("invalid length " + std::to_string(items.size()) + ", expected struct " + kRecordName +
                           " with 4 elements");
    }
    if (items.size() > kFieldCount) {
        return base::error("invalid length " + std::to_string(items.size()) + ", expected fewer elements in array");
    }
    ResolveStory story;
    story.job_id = OV_TRY(base::read_text(items[0]));
    story.project_id = OV_TRY(base::read_text(items[1]));
    story.title = OV_TRY(base::read_text(items[2]));
    story.xml = OV_TRY(base::read_text(items[3]));
    return story;
}

// The next code point of well-formed UTF-8 at `at`, moving past it (a stray byte stands for
// itself, which is never white space).
std::uint32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The length is checked before the following bytes are read, so a sequence cut off by the end
    // of the text is never read past it. `at` moves on here too, which is what lets the loop in
    // is_blank end.
    if (lead < 0xC0 || at + length > text.size()) {
        ++at;
        return lead;
    }
    // The lead byte gives its low bits and each later byte six more. For E3 80 80 that is 3, then
    // 0xC0, then 0x3000, the ideographic space.
    std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    at += length;
    return code;
}

// Unicode's White_Space property.
bool is_white_space(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

// An empty text is blank too, so the title check needs no separate test for it.
bool is_blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!is_white_space(next_code_point(text, at))) return false;
    }
    return true;
}

std::string story_record(const ResolveStory& story, const std::string& xml_path_text) {
    base::Json record = base::Json::object();
    record["createdAt"] = unix_seconds_now();
    record["jobId"] = story.job_id;
    record["kind"] = "story";
    record["projectId"] = story.project_id;
    record["protocol"] = 1;
    record["title"] = story.title;
    record["xmlPath"] = xml_path_text;
    return base::dump_compact(record);
}

enum class StagedXml { Same, Different, Unreadable };

// Compares the staged XML with the story's without reading more than the story's length
// plus one byte: anything longer differs, and a FIFO or device at the name cannot block.
StagedXml compare_staged_xml(const fs::path& path, const std::string& xml) {
    auto staged = base::read_regular_file(path, xml.size(), base::Links::Follow);
    // Too large already proves a difference, since the limit is the new story's own length. Other
    // failures, such as a missing file, say nothing about the content and are kept apart so the
    // user gets a different message.
    if (!staged) return staged.error_kind() == base::ErrorKind::TooLarge ? StagedXml::Different : StagedXml::Unreadable;
    if (!base::is_valid_utf8(*staged)) return StagedXml::Unreadable;
    return *staged == xml ? StagedXml::Same : StagedXml::Different;
}

}  // namespace

base::Result<ResolveStory> read_resolve_story(const base::Json& value) {
    if (value.is_array()) return read_array(value);
    const base::Fields fields = OV_TRY(base::Fields::record(value, kRecordName));
    ResolveStory story;
    story.job_id = OV_TRY(fields.text("jobId"));
    story.project_id = OV_TRY(fields.text("projectId"));
    story.title = OV_TRY(fields.text("title"));
    story.xml = OV_TRY(fields.text("xml"));
    return story;
}

std::string current_story_text(const ResolveStory& story, const std::string& xml_path_text) {
    return "return { jobId=" + lua_quote(story.job_id) + ", projectId=" + lua_quote(story.project_id) +
           ", title=" + lua_quote(story.title) + ", xmlPath=" + lua_quote(xml_path_text) + " }\n";
}

base::Result<void> resolve_stage_story(const ResolveStory& story) {
    // The identifier becomes part of two file names, so it is checked before any path is built or
    // folder created.
    if (!is_valid_job_id(story.job_id)) return base::error(kInvalidJobText);
    // The project is refused only when empty, while a title of nothing but white space is refused
    // as well.
    if (story.project_id.empty() || is_blank(story.title)) {
        return base::error("Resolve story is missing its source project or title.");
    }
    const fs::path bridge = OV_TRY(bridge_dir());
    const fs::path xml_path = bridge / (story.job_id + ".xml");
    const fs::path record_path = bridge / (story.job_id + ".story.json");
    const std::string xml_path_text = path_text(xml_path);

    std::error_code failure;
    // An error while looking at the record counts as no record and leads to a first staging.
    if (fs::is_regular_file(record_path, failure)) {
        switch (compare_staged_xml(xml_path, story.xml)) {
            case StagedXml::Unreadable:
                return base::error("A staged Resolve story is incomplete. Inspect it before retrying.");
            case StagedXml::Different:
                return base::error(
                    "That Resolve job already has a different story. Create a new version before sending it again.");
            // Only the XML was compared. A changed title or project goes into current-story.lua,
            // while the record keeps the values of the first staging.
            case StagedXml::Same: break;
        }
    } else {
        OV_TRY_VOID(atomic(xml_path, story.xml));
        // Written after the XML on purpose. If the run stops between the two, no record exists and
        // the next try simply writes both; the other way round, the job would be reported as
        // incomplete from then on.
        OV_TRY_VOID(atomic(record_path, story_record(story, xml_path_text)));
    }
    return atomic(bridge / "current-story.lua", current_story_text(story, xml_path_text));
}

}  // namespace resolve
