/*
 * Stages stories into a temporary home folder and checks the files left behind, byte for byte
 * where the format matters. The tests follow a job through its life: refused input, first staging,
 * the same story again, a different XML under the same identifier, and a staged job whose files
 * are damaged or half written. Several of them remove or replace a file between two stagings, so
 * that a rewrite or its absence can be seen. The last test covers reading a story from JSON and
 * touches no files.
 */
#include "bridges/resolve/story_staging.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bridges/resolve/resolve_folders.hpp"
#include "bridges/resolve/resolve_test_support.hpp"

namespace resolve {
namespace {

using namespace test_support;

// Two calls with the same arguments give equal stories, which the repeat tests rely on. The dash
// in the title puts text beyond ASCII through staging.
ResolveStory story(std::string job = "0123456789abcdef0123456789abcdef", std::string xml = "<xmeml version=\"5\"/>") {
    return ResolveStory{std::move(job), "resolve-project-1", "Garden \u2014 First cut", std::move(xml)};
}

TEST(ResolveStageStory, RefusesBadJobsProjectsAndTitlesBeforeWritingAnything) {
    struct Case {
        const char* name;
        ResolveStory story;
        const char* error;  // nullptr: staged
    };
    const char* missing = "Resolve story is missing its source project or title.";
    // The first three rows fix the lower limit at eight characters, with seven refused, and show
    // that 200 are accepted. The white-space title is made of tab, newline, U+00A0, U+3000 and
    // U+2028, so a check for ASCII blanks alone would let it through. In the non-ASCII row the
    // literal is split so that the digits after \xA9 are not read as part of the escape.
    const Case cases[] = {
        {"8 characters", {"abcd-123", "p", "T", "x"}, nullptr},
        {"7 characters", {"abcd-12", "p", "T", "x"}, "Invalid Resolve job."},
        {"200 characters", {std::string(100, 'a') + std::string(100, '-'), "p", "T", "x"}, nullptr},
        {"slash", {"abcd/1234", "p", "T", "x"}, "Invalid Resolve job."},
        {"point", {"abcd.1234", "p", "T", "x"}, "Invalid Resolve job."},
        {"underscore", {"abcd_1234", "p", "T", "x"}, "Invalid Resolve job."},
        {"non-ASCII letter", {"abcd\xC3\xA9" "1234", "p", "T", "x"}, "Invalid Resolve job."},
        {"empty project", {"abcd-1234", "", "T", "x"}, missing},
        {"blank project", {"abcd-1234", " ", "T", "x"}, nullptr},
        {"empty title", {"abcd-1234", "p", "", "x"}, missing},
        {"blank title", {"abcd-1234", "p", "   ", "x"}, missing},
        {"white-space title", {"abcd-1234", "p", "\t\n\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", "x"}, missing},
        {"title with blanks around", {"abcd-1234", "p", "  T  ", "x"}, nullptr},
        {"empty XML", {"abcd-1234", "p", "T", ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each row, because most rows share the identifier abcd-1234 and would
        // otherwise meet an earlier row's staged XML.
        ResolveHome home;
        const auto staged = resolve_stage_story(c.story);
        if (c.error) {
            ASSERT_FALSE(staged);
            EXPECT_EQ(staged.error(), c.error);
            // Even the folder must be absent, which shows that the checks come before bridge_dir
            // is called.
            EXPECT_FALSE(fs::exists(home.bridge()));
        } else {
            ASSERT_TRUE(staged) << staged.error();
            EXPECT_EQ(read_file(home.bridge() / (c.story.job_id + ".xml")), c.story.xml);
        }
    }
}

TEST(ResolveStageStory, FirstStagingWritesTheXmlTheRecordAndTheCurrentStory) {
    ResolveHome home;
    ResolveStory first = story();
    // Quotes, a backslash and a newline need escaping in both the JSON record and the Lua file,
    // and the outer blanks show that the title is stored untrimmed.
    first.title = "  Say \"hi\" \\ back\n";
    const std::uint64_t before = unix_seconds_now();
    ASSERT_TRUE(resolve_stage_story(first));
    const fs::path xml = home.bridge() / (first.job_id + ".xml");
    EXPECT_EQ(read_file(xml), first.xml);

    const std::string record = read_file(home.bridge() / (first.job_id + ".story.json"));
    const base::Json parsed = base::Json::parse(record);
    // The time of staging cannot be known beforehand, so it is read back, checked against the
    // clock value taken earlier and then put into the expected text.
    const std::uint64_t created = parsed["createdAt"].get<std::uint64_t>();
    EXPECT_GE(created, before);
    EXPECT_EQ(record, R"({"createdAt":)" + std::to_string(created) + R"(,"jobId":")" + first.job_id +
                          R"(","kind":"story","projectId":"resolve-project-1","protocol":1,)"
                          R"("title":"  Say \"hi\" \\ back\n","xmlPath":")" + xml.string() + R"("})");
    EXPECT_EQ(read_file(home.bridge() / "current-story.lua"),
              "return { jobId=\"" + first.job_id + "\", projectId=\"resolve-project-1\", "
              "title=\"  Say \\\"hi\\\" \\\\ back\\n\", xmlPath=\"" + xml.string() + "\" }\n");
    // Exactly three entries: a temporary file left over from writing would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.bridge()), fs::directory_iterator()), 3);
}

TEST(ResolveStageStory, TheSameStoryAgainOnlyMakesItCurrentOnceMore) {
    ResolveHome home;
    const ResolveStory first = story();
    const ResolveStory other = story("fedcba9876543210fedcba9876543210", "<xmeml>other</xmeml>");
    ASSERT_TRUE(resolve_stage_story(first));
    const fs::path record = home.bridge() / (first.job_id + ".story.json");
    // Times are in whole seconds, so a rewritten record could look the same as the first. A value
    // of 5 cannot come from the clock and shows whether the file was touched. Staging checks that
    // the record exists, not what it says.
    write_file(record, R"({"createdAt":5})");  // stands for the first staging's record
    // Makes the other job current, so that finding the first identifier at the end proves the last
    // call wrote the file again.
    ASSERT_TRUE(resolve_stage_story(other));
    ASSERT_TRUE(resolve_stage_story(first));
    EXPECT_EQ(read_file(record), R"({"createdAt":5})");
    EXPECT_NE(read_file(home.bridge() / "current-story.lua").find(first.job_id), std::string::npos);
}

TEST(ResolveStageStory, AnotherXmlUnderAStagedJobIsRefusedAndChangesNothing) {
    ResolveHome home;
    const ResolveStory first = story();
    const ResolveStory other = story("fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(resolve_stage_story(first));
    ASSERT_TRUE(resolve_stage_story(other));
    // Names the other job at this point. A refused staging that still updated the file would put
    // the first job's identifier there.
    const std::string current = read_file(home.bridge() / "current-story.lua");
    // The staged XML has 20 bytes. The first text has 21, so the whole file is read and found to
    // differ; the other two have 6 and 0, so the file exceeds the limit and counts as different
    // without a comparison.
    for (const std::string& xml : {std::string("<xmeml version=\"5\"/> "), std::string("<xmeml"), std::string()}) {
        SCOPED_TRACE(xml);
        const auto staged = resolve_stage_story(story(first.job_id, xml));
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(),
                  "That Resolve job already has a different story. Create a new version before sending it again.");
        EXPECT_EQ(read_file(home.bridge() / (first.job_id + ".xml")), first.xml);
        EXPECT_EQ(read_file(home.bridge() / "current-story.lua"), current);
    }
}

TEST(ResolveStageStory, AStagedJobWhoseXmlCannotBeReadIsIncomplete) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what allows them to be stored as plain
        // function pointers.
        void (*damage)(const fs::path& xml);
    };
    // The record stays in place in all four rows, so none of them is taken for a first staging.
    // The text with the byte 0xFF has 16 bytes, fewer than the story's 20, so it passes the size
    // limit and is caught by the UTF-8 check. Opening a FIFO that has no writer could wait
    // forever, so a plain read would hang that row.
    const Case cases[] = {
        {"deleted", [](const fs::path& xml) { fs::remove(xml); }},
        {"not UTF-8", [](const fs::path& xml) { write_file(xml, "<xmeml>\xff</xmeml>"); }},
        {"a folder", [](const fs::path& xml) { fs::remove(xml); fs::create_directory(xml); }},
        {"a FIFO", [](const fs::path& xml) { fs::remove(xml); ASSERT_EQ(::mkfifo(xml.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolveHome home;
        const ResolveStory first = story();
        ASSERT_TRUE(resolve_stage_story(first));
        // Removed so that its absence after the refused call shows that it was not written again.
        fs::remove(home.bridge() / "current-story.lua");
        c.damage(home.bridge() / (first.job_id + ".xml"));
        const auto staged = resolve_stage_story(first);
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), "A staged Resolve story is incomplete. Inspect it before retrying.");
        EXPECT_FALSE(fs::exists(home.bridge() / "current-story.lua"));
    }
}

TEST(ResolveStageStory, AnXmlWithoutItsRecordIsStagedAfresh) {
    ResolveHome home;
    // Stands for a staging that stopped after the XML and before the record. Without a record the
    // old text is not compared, just replaced, so the retry succeeds although the contents differ.
    write_file(home.bridge() / "0123456789abcdef0123456789abcdef.xml", "<xmeml>half of an earlier try</xmeml>");
    ASSERT_TRUE(resolve_stage_story(story()));
    EXPECT_EQ(read_file(home.bridge() / "0123456789abcdef0123456789abcdef.xml"), story().xml);
    EXPECT_TRUE(fs::exists(home.bridge() / "0123456789abcdef0123456789abcdef.story.json"));
}

TEST(ReadResolveStory, ReadsTheRecordOrAnArrayOfItsFourTexts) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: read as job-0001 / p / T / <x/>
    };
    // An unknown member of an object is ignored, but a fifth array element is refused even when it
    // is an empty text, since position is all that gives an element its meaning. The last row is
    // valid JSON that is neither object nor array, and the error names the struct that was
    // expected.
    const Case cases[] = {
        {R"({"jobId":"job-0001","projectId":"p","title":"T","xml":"<x/>","extra":1})", nullptr},
        {R"(["job-0001","p","T","<x/>"])", nullptr},
        {R"({"jobId":"job-0001","projectId":"p","title":"T"})", "missing field `xml`"},
        {R"({"jobId":"job-0001","projectId":5,"title":"T","xml":"<x/>"})", "invalid type: integer `5`, expected a string"},
        {R"(["job-0001","p","T"])", "invalid length 3, expected struct ResolveStory with 4 elements"},
        {R"(["job-0001","p","T","<x/>",""])", "invalid length 5, expected fewer elements in array"},
        {R"(["job-0001","p",null,"<x/>"])", "invalid type: null, expected a string"},
        {R"("job-0001")", "invalid type: string \"job-0001\", expected struct ResolveStory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = read_resolve_story(base::Json::parse(c.json));
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
            // A failed read holds no story, so the field checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->job_id, "job-0001");
        EXPECT_EQ(read->project_id, "p");
        EXPECT_EQ(read->title, "T");
        EXPECT_EQ(read->xml, "<x/>");
    }
}

}  // namespace
}  // namespace resolve
