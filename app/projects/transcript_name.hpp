#pragma once
// Which file of a project folder holds its transcript: the one its document names. The
// load and the save of a project both ask here, so a project is saved to the very file it
// is read from.

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace app::projects {

inline constexpr const char* kDefaultTranscriptName = "transcript.srt";
inline constexpr const char* kTranscriptOutsideText = "The project transcript must be inside its project folder.";

/** The document's top-level `transcriptFile` when it is a JSON string, else "transcript.srt". */
std::string transcript_name_of(const base::Json& document);

/**
 * The same name read from the document's text without building the document, which a
 * save would otherwise do for every keystroke's save of a large project. For every text
 * that is a JSON document it answers what `transcript_name_of` answers for it (a repeated
 * member counts by its last value, as the reader takes it); for any other text (which no
 * load takes) a name all the same, "transcript.srt" where the text says nothing clearer.
 */
std::string transcript_name_in(std::string_view document_text);

/** Whether `name` is relative and has no ".." step, so that it names a file inside the folder. */
bool stays_inside(const std::string& name);

}  // namespace app::projects
