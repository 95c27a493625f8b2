/*
 * Runs the Resolve commands through a real dispatcher and checks the JSON or the error text that
 * comes back. The fixture builds a table holding this one group and binds it to a fake handle
 * below a temporary home. Its `call` dispatches by name and returns the answer directly, which
 * works because these commands answer before the dispatch returns. The cases of a test share that
 * home, so their order matters.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "bridges/resolve/resolve_test_support.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"

namespace app {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using base::Json;

// The Resolve commands as the page reaches them: by name, through the dispatcher, with the
// home folder a throwaway one.
class ResolveCommands : public ::testing::Test {
protected:
    // The dispatcher takes the table over and cannot be copied, so the table is filled first and
    // the dispatcher is then built in place.
    ResolveCommands() {
        CommandTable table;
        add_resolve_commands(table);
        dispatcher_.emplace(std::move(table), app_);
    }

    base::Result<Json> call(const std::string& name, const Json& args) {
        // Declared before the responder, whose callback writes into it: a responder destroyed
        // unanswered still calls back, and the target must exist then.
        std::optional<base::Result<Json>> answer;
        base::Responder responder([&](base::Result<Json> value) { answer = std::move(value); });
        EXPECT_TRUE(dispatcher_->dispatch_command(name, args, responder)) << name;
        // The fallback is used when the name was not in the table, so the caller gets an error to
        // compare instead of reading an empty optional.
        return answer.value_or(base::Result<Json>(base::error("no answer")));
    }

    // Members are built in this order and destroyed in reverse: the handle needs a path from the
    // home, and the dispatcher keeps a reference to the handle.
    resolve::test_support::ResolveHome home_;
    testing_support::FakeAppHandle app_{home_.temp() / "user"};
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(ResolveCommands, AnswerNullOrTheirTextsAndReadTheirArgumentsByName) {
    const Json story = {{"jobId", "0123456789abcdef"}, {"projectId", "p"}, {"title", "T"}, {"xml", "<xmeml/>"}};
    struct Case {
        const char* name;
        Json args;
        bool ok;
        std::string error;
    };
    // A story may come as an object or as an array giving its fields in the order `jobId`,
    // `projectId`, `title`, `xml`. A wrong shape names the argument and the command, while a job
    // id of the right type but a bad form, such as `short` or `a_b`, gets the bridge's own text.
    const Case cases[] = {
        {"resolve_install", Json::object(), true, ""},
        {"resolve_stage_story", {{"story", story}}, true, ""},
        {"resolve_stage_story", {{"story", Json::array({"0123456789abcdef", "p", "T", "<xmeml/>"})}}, true, ""},
        {"resolve_stage_story", {{"story", {{"jobId", "short"}, {"projectId", "p"}, {"title", "T"}, {"xml", ""}}}}, false,
         "Invalid Resolve job."},
        {"resolve_stage_story", {{"story", {{"jobId", "0123456789abcdef"}}}}, false,
         "invalid args `story` for command `resolve_stage_story`: missing field `projectId`"},
        {"resolve_stage_story", Json::object(), false,
         "invalid args `story` for command `resolve_stage_story`: command resolve_stage_story missing required key story"},
        {"resolve_consume_source", {{"jobId", "0123456789abcdef"}}, true, ""},
        {"resolve_consume_source", {{"jobId", "a_b"}}, false, "Invalid Resolve job."},
        {"resolve_consume_source", {{"jobId", 12345678}}, false,
         "invalid args `jobId` for command `resolve_consume_source`: invalid type: integer `12345678`, expected a string"},
        {"resolve_try_sample", Json::object(), false,
         "Select one original clip in Resolve, then use 01 Send clip to Orvane."},
        {"resolve_remove", Json::object(), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        const base::Result<Json> answer = call(c.name, c.args);
        EXPECT_EQ(answer.has_value(), c.ok) << error_of(answer);
        if (c.ok) EXPECT_TRUE(value_of(answer).is_null()) << value_of(answer).dump();
        else EXPECT_EQ(error_of(answer), c.error);
    }
    // Checked after the whole table has run: the consume and remove cases came after the staging,
    // and the staged story is expected to have survived both.
    EXPECT_TRUE(std::filesystem::exists(home_.bridge() / "0123456789abcdef.story.json"));
}

TEST_F(ResolveCommands, StatusAndDiagnosticsAnswerTheirValues) {
    const base::Result<Json> status = call("resolve_status", Json::object());
    ASSERT_TRUE(status.has_value()) << error_of(status);
    EXPECT_EQ(value_of(status)["folder"], home_.bridge().string());
    EXPECT_EQ(value_of(status)["helperInstalled"], false);

    const base::Result<Json> diagnostics = call("resolve_diagnostics", Json::object());
    ASSERT_TRUE(diagnostics.has_value()) << error_of(diagnostics);
    // Asserted first because reading a text out of another JSON type would throw. The next check
    // compares the parent folder alone and leaves the file name open.
    ASSERT_TRUE(value_of(diagnostics).is_string());
    EXPECT_EQ(std::filesystem::path(value_of(diagnostics).get<std::string>()).parent_path(), home_.bridge());
}

}  // namespace
}  // namespace app
