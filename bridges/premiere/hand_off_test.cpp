/*
 * Exercises the story transfer, the acknowledgement and the workflow report against real files in
 * a temporary bridge folder. Most checks are tables: each row alters a valid message or supplies
 * arguments, runs against a fixture of its own, and names the expected error or null for success.
 * Besides the returned result, the tests read the files back, because a refusal must leave the
 * disk as it was and a success must produce an exact text.
 */
#include "bridges/premiere/hand_off.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/json_exact.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "tools/premiere-panel/folder_panel.hpp"

namespace premiere {
namespace {

// 6 + 64 = 70 characters, which lies within the accepted length: the cases below refuse 7 and 81.
const std::string kStoryId = "story-" + std::string(64, 'b');

// The source part comes from the panel's own request builder, so the story carries a source in the
// shape that the panel produces.
Json sample_story() {
    return story_message(kStoryId, "2025-03-01T10:00:00.000Z",
                         premiere_panel::source_request("Ab-12345", "/media/Garden.mov")["source"]);
}

// A story whose stored text is exactly `bytes` long, padded through its title.
Json story_of_size(std::size_t bytes) {
    // The title is emptied before measuring, so its key, quotes and separators are already in
    // `base_size`. Each 't' needs no escaping and adds exactly one byte. `bytes` must be at least
    // `base_size`, or the unsigned subtraction wraps.
    Json story = sample_story();
    story["title"] = "";
    const std::size_t base_size = base::dump_sorted_compact(story).size();
    story["title"] = std::string(bytes - base_size, 't');
    return story;
}

TEST(PremiereSend, ChecksTheMessageBeforeAnyFileWork) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;  // null: stored
    };
    // The identifier is tested before the rest of the message, so a value that is not an object
    // reports a bad identifier rather than a bad transfer. The last two rows sit on either side of
    // the size limit and replace the whole story.
    const Case cases[] = {
        {"a story job id of 70 characters", [](Json&) {}, nullptr},
        {"a seven-character job id", [](Json& s) { s["jobId"] = "Ab-1234"; }, "Invalid story identifier."},
        {"an 81-character job id", [](Json& s) { s["jobId"] = std::string(81, 'a'); }, "Invalid story identifier."},
        {"an underscore", [](Json& s) { s["jobId"] = "Ab_12345"; }, "Invalid story identifier."},
        {"a full stop", [](Json& s) { s["jobId"] = "Ab.12345"; }, "Invalid story identifier."},
        {"a job id that is a number", [](Json& s) { s["jobId"] = 12345678; }, "Invalid story identifier."},
        {"not an object", [](Json& s) { s = Json::array({1}); }, "Invalid story identifier."},
        {"protocol as a text", [](Json& s) { s["protocol"] = "1"; }, "Invalid story transfer."},
        {"protocol 1.0", [](Json& s) { s["protocol"] = 1.0; }, "Invalid story transfer."},
        {"kind Story", [](Json& s) { s["kind"] = "Story"; }, "Invalid story transfer."},
        {"ranges missing", [](Json& s) { s.erase("ranges"); }, "Invalid story transfer."},
        {"ranges as an object", [](Json& s) { s["ranges"] = Json::object(); }, "Invalid story transfer."},
        {"an empty ranges array", [](Json& s) { s["ranges"] = Json::array(); }, nullptr},
        {"exactly 2,000,000 bytes", [](Json& s) { s = story_of_size(2'000'000); }, nullptr},
        {"2,000,001 bytes", [](Json& s) { s = story_of_size(2'000'001); }, "Invalid story transfer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row means that no earlier story can turn a first send into a
        // resend.
        PremiereFixture fixture;
        Json story = sample_story();
        c.change(story);
        auto sent = send(fixture.app, story);
        if (c.error == nullptr) {
            ASSERT_TRUE(sent) << sent.error();
            // The expected text is built from the story after its change, so the rows that alter
            // or replace it are compared with what was really sent.
            EXPECT_EQ(read_file(fixture.default_bridge() / (*sent + ".story.json")), base::dump_sorted_compact(story));
        } else {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), c.error);
            // The bridge folder does not exist before a successful send, so its absence shows that
            // the refusal came before the folder was resolved.
            EXPECT_FALSE(fs::exists(fixture.default_bridge())) << "a refused message touches no file";
        }
    }
}

TEST(PremiereSend, AResendIsComparedExactlyAgainstTheStoredStory) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;
    };
    // These rows separate differences in writing from differences in content. Member order and a
    // missing `createdAt` still count as the same story, while 175.0 in place of an integer frame
    // does not, even though the two are numerically equal.
    const Case cases[] = {
        {"members in the reverse order",
         [](Json& s) {
             // Keys are gathered first and then inserted from last to first into a new object,
             // leaving names and values untouched.
             std::vector<std::string> keys;
             for (const auto& [key, value] : s.items()) keys.push_back(key);
             Json reversed = Json::object();
             for (auto key = keys.rbegin(); key != keys.rend(); ++key) reversed[*key] = s[*key];
             s = reversed;
         },
         nullptr},
        {"an end frame written 175.0", [](Json& s) { s["ranges"][0]["endFrame"] = 175.0; },
         "This transfer ID already belongs to a different story."},
        {"another title", [](Json& s) { s["title"] = "Another"; }, "This transfer ID already belongs to a different story."},
        {"without createdAt", [](Json& s) { s.erase("createdAt"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        ASSERT_TRUE(send(fixture.app, sample_story()));
        const fs::path stored = fixture.default_bridge() / (kStoryId + ".story.json");
        // Taken after the first send, this text must survive both outcomes: an accepted resend
        // writes nothing either. In the row without `createdAt`, a rewrite would show up as a lost
        // member.
        const std::string before = read_file(stored);
        Json resend = sample_story();
        c.change(resend);
        auto sent = send(fixture.app, resend);
        if (c.error == nullptr) {
            EXPECT_TRUE(sent) << sent.error();
        } else {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), c.error);
        }
        EXPECT_EQ(read_file(stored), before);
    }
}

TEST(PremiereSend, AStoredStoryThatIsNoLongerJsonFailsTheResendAndStays) {
    PremiereFixture fixture;
    ASSERT_TRUE(send(fixture.app, sample_story()));
    const fs::path stored = fixture.default_bridge() / (kStoryId + ".story.json");
    // Damages the file behind the bridge's back; it still exists, so the next send takes the
    // comparison path instead of writing.
    write_file(stored, "not json");
    auto sent = send(fixture.app, sample_story());
    ASSERT_FALSE(sent);
    // The read error is passed on unchanged by `send`. The damaged file is neither repaired nor
    // overwritten, even though the story sent is the one first stored there.
    EXPECT_EQ(sent.error(), "Invalid connection file.");
    EXPECT_EQ(read_file(stored), "not json");
}

TEST(PremiereAnswers, AcceptAndWorkflowCheckTheirArgumentsAndReplaceTheirFiles) {
    struct Case {
        const char* name;
        bool workflow;  // else accept
        std::string job_id;
        std::string value;
        const char* error;
    };
    // Values are matched exactly, so "Setup" fails where "setup" passes. Both functions share one
    // error for a bad id and a bad value, which is why each refused row breaks just one of them.
    const Case cases[] = {
        {"accepted", false, "Ab-12345", "accepted", nullptr},
        {"cancelled", false, "Ab-12345", "cancelled", nullptr},
        {"rejected", false, "Ab-12345", "rejected", "Invalid request acknowledgement."},
        {"a short job id", false, "Ab-1234", "accepted", "Invalid request acknowledgement."},
        {"stage setup", true, "Ab-12345", "setup", nullptr},
        {"stage error", true, "Ab-12345", "error", nullptr},
        {"stage Setup", true, "Ab-12345", "Setup", "Invalid workflow status."},
        {"a job id with a full stop", true, "Ab.12345", "review", "Invalid workflow status."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PremiereFixture fixture;
        // Both functions return the same result type, so one table can drive either. The fixture's
        // clock replaces the default one, making `updatedAt` predictable.
        auto written = c.workflow ? workflow(fixture.app, c.job_id, c.value, fixture.clock)
                                  : accept(fixture.app, c.job_id, c.value, fixture.clock);
        const fs::path file = fixture.default_bridge() / (c.workflow ? "workflow.json" : c.job_id + ".accepted.json");
        if (c.error != nullptr) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), c.error);
            EXPECT_FALSE(fs::exists(file));
            // A refused row has no file to read, so the content check below is skipped.
            continue;
        }
        ASSERT_TRUE(written) << written.error();
        const std::string member = c.workflow ? "stage" : "state";
        // The text is compared byte for byte, with members in alphabetical order: `stage` and
        // `state` both fall between `protocol` and `updatedAt`. The time is a bare number, without
        // quotes.
        EXPECT_EQ(read_file(file), R"({"jobId":")" + c.job_id + R"(","protocol":1,")" + member + R"(":")" + c.value +
                                       R"(","updatedAt":)" + std::to_string(fixture.time) + "}");
    }
}

TEST(PremiereAnswers, TheLatestWorkflowReportWins) {
    PremiereFixture fixture;
    // Two different jobs report in turn, which shows that the file is shared between jobs and not
    // kept per job.
    ASSERT_TRUE(workflow(fixture.app, "Ab-12345", "setup", fixture.clock));
    ASSERT_TRUE(workflow(fixture.app, "Cd-12345", "transcribing", fixture.clock));
    // Read through the panel's own reader, so the test also covers that the panel understands what
    // the application wrote.
    EXPECT_EQ((*premiere_panel::FolderPanel(fixture.default_bridge()).workflow())["jobId"], "Cd-12345");
}

}  // namespace
}  // namespace premiere
