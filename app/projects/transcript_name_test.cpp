#include "app/projects/transcript_name.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace app::projects {
namespace {

// A save finds the transcript's name by a quick look at the document's text; it must be the
// name a load finds by reading the whole document, or the transcript is saved to one file
// and read from another.
TEST(TranscriptName, AQuickLookFindsWhatTheReaderFinds) {
    struct Case {
        const char* name;
        std::string document;
        std::string transcript_name;
    };
    const Case cases[] = {
        {"no member", R"({"name":"Talk"})", "transcript.srt"},
        {"empty object", "{}", "transcript.srt"},
        {"the member", R"({"name":"Talk","transcriptFile":"take.srt"})", "take.srt"},
        {"white space everywhere", " {\n  \"transcriptFile\" :\t\"take.srt\" \r\n} ", "take.srt"},
        {"not a string", R"({"transcriptFile":42})", "transcript.srt"},
        {"an object", R"({"transcriptFile":{"transcriptFile":"inner.srt"}})", "transcript.srt"},
        {"only inside another member", R"({"plans":[{"transcriptFile":"inner.srt"}],"x":{"transcriptFile":"y"}})",
         "transcript.srt"},
        {"inside a string", R"({"notes":"\"transcriptFile\":\"quoted.srt\"","a":"}"})", "transcript.srt"},
        {"after nested values", R"({"a":[1,{"b":"]}"},[[]]],"c":-1.5e3,"d":true,"transcriptFile":"late.srt"})",
         "late.srt"},
        {"repeated: the last counts", R"({"transcriptFile":"first.srt","transcriptFile":"last.srt"})", "last.srt"},
        {"repeated: a last that is no string", R"({"transcriptFile":"first.srt","transcriptFile":null})",
         "transcript.srt"},
        {"an escape in the value", R"({"transcriptFile":"take\u0020one.srt"})", "take one.srt"},
        {"an escaped key", R"({"transcript\u0046ile":"escaped key.srt"})", "escaped key.srt"},
        {"an escaped quote before it", R"({"a":"say \"hi\"","transcriptFile":"take.srt"})", "take.srt"},
        {"a list", R"(["transcriptFile","take.srt"])", "transcript.srt"},
        {"a string", R"("transcriptFile")", "transcript.srt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = base::parse_json(c.document);
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(transcript_name_of(*document), c.transcript_name);
        EXPECT_EQ(transcript_name_in(c.document), c.transcript_name);
    }
    // What no load takes still gets a name, and no crash.
    for (const char* broken : {"", "{", R"({"transcriptFile")", R"({"transcriptFile":"open)", "{\"a\":[", "}"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(transcript_name_in(broken).empty());
    }
}

}  // namespace
}  // namespace app::projects
