/*
 * Tests the dispatcher from argument reading to shutdown. A fixture with echoing commands covers
 * the argument texts and name matching on the calling thread. The task tests build their own
 * tables and either use real workers, synchronised by promises or a condition variable, or pass a
 * starter that records whether a job was handed over. The shutdown test runs in a process of its
 * own, and the last test covers the responder's rule of answering once.
 */
#include "app/dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/process/child_process.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/own_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

using testing_support::error_of;
using testing_support::value_of;
using base::Json;

// An empty optional means no answer has come yet, which differs from an answer that is an error.
struct Captured {
    std::optional<base::Result<Json>> answer;
};

// The callback keeps a reference, so `into` must stay in place and outlive the responder,
// including the responder's destruction, which may itself answer.
base::Responder capture(Captured& into) {
    return base::Responder([&into](base::Result<Json> answer) { into.answer = std::move(answer); });
}

// Commands that echo what they read, one per argument kind of the command table.
CommandTable echo_table() {
    CommandTable table;
    table.add_main("read_text", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        return Json(OV_TRY(args.text("projectName")));
    });
    table.add_main("read_optional_text", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        auto value = OV_TRY(args.optional_text("parentFolder"));
        // Absent and null both arrive as an empty optional, so both echo as null.
        return value ? Json(*value) : Json(nullptr);
    });
    table.add_main("read_unsigned", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        return Json(OV_TRY(args.unsigned_integer("audioStream")));
    });
    table.add_main("read_optional_unsigned", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        auto value = OV_TRY(args.optional_unsigned_integer("audioStream"));
        // A text stands for the empty case here, so it cannot be mistaken for a number that was
        // read.
        return value ? Json(*value) : Json("absent");
    });
    table.add_main("read_number", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        // Reading into a double is what makes an integer 25 echo as 25.0.
        const double fps = OV_TRY(args.number("fps"));
        return Json(fps);
    });
    table.add_main("read_boolean", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        return Json(OV_TRY(args.boolean("allow")));
    });
    table.add_main("read_value", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        return OV_TRY(args.value("story"));
    });
    table.add_main("read_ranges", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        // Each item must first prove to be a record and then have a numeric `start`. Either
        // failure ends the reading and becomes the reason given for `ranges`.
        auto starts = OV_TRY(args.list<double>("ranges", [](const Json& item) -> base::Result<double> {
            auto fields = OV_TRY(base::Fields::record(item, "RenderRange"));
            return fields.number("start");
        }));
        return Json(starts);
    });
    table.add_main("two_texts", [](const base::Fields& args, CommandHandles) -> base::Result<Json> {
        // The reading order decides which failure is answered: with `first` missing and `second` a
        // number, the return happens here and `second` is never looked at.
        const std::string first = OV_TRY(args.text("first"));
        const std::string second = OV_TRY(args.text("second"));
        return Json(first + second);
    });
    table.add_main("fails", [](const base::Fields&, CommandHandles) -> base::Result<Json> {
        // An error from a command's own work, not from an argument, so it must arrive without the
        // invalid-args prefix.
        return base::error("Could not save project details: No space left on device (os error 28)");
    });
    return table;
}

// Keeps apart whether the name was found and whether an answer was given, since an unknown name
// must produce neither.
struct Dispatched {
    bool matched = false;
    bool answered_by_dispatcher = false;
    Captured captured;
};

class DispatcherTest : public ::testing::Test {
protected:
    // The order matters: the handle takes its path from the folder, and the dispatcher refers to
    // the handle, so destruction runs the other way round.
    testing_support::TempFolder root;
    testing_support::FakeAppHandle handle{root.path()};
    Dispatcher dispatcher{echo_table(), handle};

    Dispatched call(const std::string& name, const Json& args) {
        Dispatched result;
        base::Responder responder = capture(result.captured);
        result.matched = dispatcher.dispatch_command(name, args, responder);
        // Sampled while the responder still exists. A responder destroyed unanswered answers by
        // itself on leaving this function, so a later look at `captured` could not tell whether
        // the dispatcher had answered.
        result.answered_by_dispatcher = result.captured.answer.has_value();
        return result;
    }
};

// The arguments are JSON text and are parsed for each case, so numbers have the types the parser
// gives them: `1.0` stays a floating point value and `2` an integer.
struct ArgumentCase {
    const char* name;
    const char* command;
    const char* args;
    bool ok;
    const char* expected;  // JSON of the value, or the error text
};

TEST_F(DispatcherTest, ArgumentsAreReadWithTheCommandBridgeTexts) {
    // For u64 the kind is checked apart from the range: -1 is an integer out of range and gives
    // `invalid value`, while 1.5 and even 1.0 are floating point and give `invalid type`. The
    // accepted maximum is 2^64 - 1, 18446744073709551615. For a float the rule is looser, and the
    // integer 25 is taken.
    const ArgumentCase cases[] = {
        {"text given", "read_text", R"({"projectName":"Interview"})", true, R"("Interview")"},
        {"extra keys are ignored", "read_text", R"({"projectName":"A","other":1,"x":null})", true, R"("A")"},
        {"missing required text", "read_text", R"({})", false,
         "invalid args `projectName` for command `read_text`: command read_text missing required key projectName"},
        {"null required text", "read_text", R"({"projectName":null})", false,
         "invalid args `projectName` for command `read_text`: invalid type: null, expected a string"},
        {"number for text", "read_text", R"({"projectName":5})", false,
         "invalid args `projectName` for command `read_text`: invalid type: integer `5`, expected a string"},
        {"optional text absent", "read_optional_text", R"({})", true, "null"},
        {"optional text null", "read_optional_text", R"({"parentFolder":null})", true, "null"},
        {"optional text of wrong type", "read_optional_text", R"({"parentFolder":true})", false,
         "invalid args `parentFolder` for command `read_optional_text`: invalid type: boolean `true`, expected a string"},
        {"unsigned given", "read_unsigned", R"({"audioStream":2})", true, "2"},
        {"unsigned at 64 bits", "read_unsigned", R"({"audioStream":18446744073709551615})", true, "18446744073709551615"},
        {"negative unsigned", "read_unsigned", R"({"audioStream":-1})", false,
         "invalid args `audioStream` for command `read_unsigned`: invalid value: integer `-1`, expected u64"},
        {"fractional unsigned", "read_unsigned", R"({"audioStream":1.5})", false,
         "invalid args `audioStream` for command `read_unsigned`: invalid type: floating point `1.5`, expected u64"},
        {"whole float for unsigned", "read_unsigned", R"({"audioStream":1.0})", false,
         "invalid args `audioStream` for command `read_unsigned`: invalid type: floating point `1.0`, expected u64"},
        {"text for unsigned", "read_unsigned", R"({"audioStream":"1"})", false,
         "invalid args `audioStream` for command `read_unsigned`: invalid type: string \"1\", expected u64"},
        {"optional unsigned absent", "read_optional_unsigned", R"({})", true, R"("absent")"},
        {"optional unsigned null", "read_optional_unsigned", R"({"audioStream":null})", true, R"("absent")"},
        {"optional unsigned negative", "read_optional_unsigned", R"({"audioStream":-3})", false,
         "invalid args `audioStream` for command `read_optional_unsigned`: invalid value: integer `-3`, expected u64"},
        {"integer accepted as number", "read_number", R"({"fps":25})", true, "25.0"},
        {"fraction as number", "read_number", R"({"fps":29.97})", true, "29.97"},
        {"text for number", "read_number", R"({"fps":"25"})", false,
         "invalid args `fps` for command `read_number`: invalid type: string \"25\", expected f64"},
        {"null number", "read_number", R"({"fps":null})", false,
         "invalid args `fps` for command `read_number`: invalid type: null, expected f64"},
        {"boolean given", "read_boolean", R"({"allow":false})", true, "false"},
        {"number for boolean", "read_boolean", R"({"allow":0})", false,
         "invalid args `allow` for command `read_boolean`: invalid type: integer `0`, expected a boolean"},
        {"any value passes unchanged", "read_value", R"({"story":{"b":[1,"x"],"a":null}})", true,
         R"({"b":[1,"x"],"a":null})"},
        {"null is a value", "read_value", R"({"story":null})", true, "null"},
        {"missing value", "read_value", R"({})", false,
         "invalid args `story` for command `read_value`: command read_value missing required key story"},
        {"records in a list", "read_ranges", R"({"ranges":[{"start":1},{"start":2.5,"end":3}]})", true, "[1.0,2.5]"},
        {"list that is not a list", "read_ranges", R"({"ranges":{}})", false,
         "invalid args `ranges` for command `read_ranges`: invalid type: map, expected a sequence"},
        {"record that is not a record", "read_ranges", R"({"ranges":[3]})", false,
         "invalid args `ranges` for command `read_ranges`: invalid type: integer `3`, expected struct RenderRange"},
        {"record missing a field", "read_ranges", R"({"ranges":[{"end":3}]})", false,
         "invalid args `ranges` for command `read_ranges`: missing field `start`"},
        {"record field of wrong type", "read_ranges", R"({"ranges":[{"start":"0"}]})", false,
         "invalid args `ranges` for command `read_ranges`: invalid type: string \"0\", expected f64"},
        {"the first failing argument in reading order answers", "two_texts", R"({"second":1})", false,
         "invalid args `first` for command `two_texts`: command two_texts missing required key first"},
        {"arguments that are not an object count as none", "read_text", R"([1,2])", false,
         "invalid args `projectName` for command `read_text`: command read_text missing required key projectName"},
        {"the work's error text passes unchanged", "fails", R"({})", false,
         "Could not save project details: No space left on device (os error 28)"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dispatched result = call(c.command, Json::parse(c.args));
        // The two assertions guard the dereference below; a command missing from the table would
        // leave no answer to read.
        ASSERT_TRUE(result.matched);
        ASSERT_TRUE(result.captured.answer.has_value());
        const base::Result<Json>& answer = *result.captured.answer;
        EXPECT_EQ(answer.has_value(), c.ok);
        // Compared as compact text, so 25.0 is told from 25 and the order of keys in an object
        // counts too.
        if (c.ok) EXPECT_EQ(base::dump_compact(value_of(answer)), c.expected);
        else EXPECT_EQ(error_of(answer), c.expected);
    }
}

TEST_F(DispatcherTest, NamesMatchExactlyAndUnknownNamesAreLeftToTheShell) {
    // Covers other letter case, one letter too many, one too few, no name and a leading space. The
    // arguments would suit `read_text`, so a refusal can come from the name alone.
    for (const char* name : {"READ_TEXT", "Read_text", "read_texts", "read_tex", "", " read_text"}) {
        SCOPED_TRACE(name);
        Dispatched result = call(name, Json{{"projectName", "x"}});
        EXPECT_FALSE(result.matched);
        EXPECT_FALSE(result.answered_by_dispatcher) << "nothing may be answered for an unknown name";
    }
}

// A table whose task commands are controlled by the test through promises.
struct TaskControl {
    // Guards `started` and `release`, which the test's thread and the workers both touch.
    std::mutex mutex;
    // Used in both directions: jobs announce that they have started, and the test announces the
    // release. Hence `notify_all` and a predicate on each wait.
    std::condition_variable changed;
    int started = 0;
    bool release = false;
};

// Two jobs block until the test releases them. Reaching the release at all shows that dispatching
// returned before the jobs ended.
TEST(DispatcherTasks, TasksRunOffTheCallingThreadAndAnswerFromThere) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle handle(root.path());
    TaskControl control;
    CommandTable table;
    table.add_task("render_audio", "The audio export task stopped unexpectedly: {}",
                   [&control](const base::Fields& args, CommandHandles) -> base::Result<Job> {
                       // Read during the dispatch on the test's thread, then copied into the job,
                       // because `args` does not last until the worker runs.
                       const std::string output = OV_TRY(args.text("outputPath"));
                       return Job([&control, output]() -> base::Result<Json> {
                           std::unique_lock lock(control.mutex);
                           ++control.started;
                           control.changed.notify_all();
                           // Waiting gives the mutex up, which lets the second job enter and count
                           // itself while the first is still held here.
                           control.changed.wait(lock, [&] { return control.release; });
                           return Json(output);
                       });
                   });
    Dispatcher dispatcher(std::move(table), handle);

    std::promise<base::Result<Json>> first_answer, second_answer;
    base::Responder first([&](base::Result<Json> a) { first_answer.set_value(std::move(a)); });
    base::Responder second([&](base::Result<Json> a) { second_answer.set_value(std::move(a)); });
    ASSERT_TRUE(dispatcher.dispatch_command("render_audio", Json{{"outputPath", "/a.wav"}}, first));
    ASSERT_TRUE(dispatcher.dispatch_command("render_audio", Json{{"outputPath", "/b.wav"}}, second));

    {
        // Both jobs are running at once: the second did not wait for the first.
        std::unique_lock lock(control.mutex);
        // If tasks ran one after another, `started` would stay at 1, because the first job waits
        // for a release that comes later. The limit of ten seconds turns that into a failure of
        // the assertion.
        ASSERT_TRUE(control.changed.wait_for(lock, std::chrono::seconds(10), [&] { return control.started == 2; }));
        control.release = true;
        control.changed.notify_all();
    }
    auto a = first_answer.get_future().get();
    auto b = second_answer.get_future().get();
    EXPECT_TRUE(a.has_value());
    // Each answer must carry its own path, so the two calls' responders were not mixed up.
    EXPECT_EQ(value_of(a), "/a.wav");
    EXPECT_EQ(value_of(b), "/b.wav");
}

// The window's page, which is loaded again when its process ends: each event is kept with
// the page it was sent to.
class ReloadedPageHandle final : public base::AppHandle {
public:
    // An event sent this way is filed under whichever page is current at that moment, which is
    // what a job's events must avoid.
    void emit(std::string_view event, const Json&) override { sent.emplace_back(current, std::string(event)); }
    std::uint64_t page_generation() const override { return current; }
    // The dispatcher's handle for jobs sends its events through here with the generation it noted
    // at dispatch.
    void emit_to_page(std::uint64_t generation, std::string_view event, const Json&) override {
        sent.emplace_back(generation, std::string(event));
    }
    // The job in this test needs no folders, so these simply answer an error.
    base::Result<std::filesystem::path> local_data_folder() const override { return base::error("none"); }
    base::Result<std::filesystem::path> cache_folder() const override { return base::error("none"); }
    base::Result<std::filesystem::path> resource_folder() const override { return base::error("none"); }
    base::Result<std::filesystem::path> home_folder() const override { return base::error("none"); }

    // The test raises this to stand for a reload.
    std::uint64_t current = 1;
    // Has no lock: the job's thread writes it, and the test reads it after the dispatcher has
    // waited for that job and is gone.
    std::vector<std::pair<std::uint64_t, std::string>> sent;
};

// A job's events belong to the page that started it: sent while a reloaded page shows, they
// are addressed to the old page (which the shell then drops), never to the page shown now.
TEST(DispatcherTasks, AJobsEventsGoToThePageThatStartedIt) {
    ReloadedPageHandle page;
    std::promise<void> reloaded;
    // The future is shared because the lambdas holding it are stored in `std::function`, which
    // needs them copyable, and a plain future can only be moved.
    auto reloaded_future = reloaded.get_future().share();
    CommandTable table;
    table.add_task("render_audio", "The audio export task stopped unexpectedly: {}",
                   [reloaded_future](const base::Fields&, CommandHandles handles) -> base::Result<Job> {
                       // `handles.app` is the handle the dispatcher made for this job, not `page`
                       // itself, so its `emit` adds the generation taken at dispatch.
                       return Job([&app = handles.app, reloaded_future]() -> base::Result<Json> {
                           app.emit("render-progress", Json::object());
                           reloaded_future.wait();
                           app.emit("render-progress", Json::object());
                           return Json(nullptr);
                       });
                   });
    Captured answer;
    {
        // The inner scope ends the dispatcher before the recorded events are examined.
        Dispatcher dispatcher(std::move(table), page);
        base::Responder responder = capture(answer);
        ASSERT_TRUE(dispatcher.dispatch_command("render_audio", Json::object(), responder));
        // Changed before the promise is set, so the job's second event is certain to be sent after
        // the reload. The first may fall on either side, and the expected result is the same.
        page.current = 2;
        reloaded.set_value();
        // Waits for the job, so both the answer and the two events are in place afterwards.
        dispatcher.stop_tasks();
    }
    // The first test asks whether an answer came, the second whether it was a success.
    ASSERT_TRUE(answer.answer && *answer.answer);
    using Sent = std::vector<std::pair<std::uint64_t, std::string>>;
    // Both events carry generation 1. Had the job's handle passed `emit` straight on, the second
    // would be filed under 2.
    EXPECT_EQ(page.sent, (Sent{{1, "render-progress"}, {1, "render-progress"}}));
}

TEST(DispatcherTasks, ArgumentsOfATaskAreCheckedBeforeAnyJobStarts) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle handle(root.path());
    bool job_ran = false;
    CommandTable table;
    table.add_task("transcribe_local_media", "The transcription task stopped unexpectedly: {}",
                   [&job_ran](const base::Fields& args, CommandHandles) -> base::Result<Job> {
                       // The value is dropped; the read is here for its early return, which comes
                       // before a job exists.
                       OV_TRY(args.unsigned_integer("audioStream"));
                       return Job([&job_ran]() -> base::Result<Json> {
                           job_ran = true;
                           return Json(nullptr);
                       });
                   });
    bool started = false;
    // This starter runs the work at once on the calling thread, so had a job been handed over,
    // both flags would be set by the time the dispatch returned.
    Dispatcher dispatcher(std::move(table), handle, [&started](std::function<void()> work) {
        started = true;
        work();
    });
    Captured captured;
    base::Responder responder = capture(captured);
    // True although the arguments are bad: the name matched and the responder was taken, which is
    // what the result reports.
    ASSERT_TRUE(dispatcher.dispatch_command("transcribe_local_media", Json{{"audioStream", -1}}, responder));
    ASSERT_TRUE(captured.answer);
    EXPECT_EQ(error_of(*captured.answer),
              "invalid args `audioStream` for command `transcribe_local_media`: invalid value: integer `-1`, "
              "expected u64");
    // Checked apart from `job_ran`, to show that the starter was not even called.
    EXPECT_FALSE(started);
    EXPECT_FALSE(job_ran);
}

// Throws one standard exception and one plain integer, since the dispatcher words them
// differently: the first gives its message, the second has none and becomes "an unknown failure".
TEST(DispatcherTasks, AJobThatThrowsAnswersItsStoppedText) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle handle(root.path());
    CommandTable table;
    table.add_task("align_local_audio", "The precise-cut task stopped unexpectedly: {}",
                   [](const base::Fields&, CommandHandles) -> base::Result<Job> {
                       return Job([]() -> base::Result<Json> { throw std::runtime_error("vector too long"); });
                   });
    table.add_task("render_video", "The video export task stopped unexpectedly: {}",
                   [](const base::Fields&, CommandHandles) -> base::Result<Job> {
                       return Job([]() -> base::Result<Json> { throw 42; });
                   });
    Dispatcher dispatcher(std::move(table), handle);

    for (auto [command, expected] :
         {std::pair{"align_local_audio", "The precise-cut task stopped unexpectedly: vector too long"},
          std::pair{"render_video", "The video export task stopped unexpectedly: an unknown failure"}}) {
        SCOPED_TRACE(command);
        // Set from the worker's thread and waited for below; a new one for each command, as a
        // promise takes a single value.
        std::promise<base::Result<Json>> answered;
        base::Responder responder([&](base::Result<Json> a) { answered.set_value(std::move(a)); });
        ASSERT_TRUE(dispatcher.dispatch_command(command, Json::object(), responder));
        auto answer = answered.get_future().get();
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(error_of(answer), expected);
    }
    // The dispatcher goes on serving after a job failed.
    std::promise<base::Result<Json>> again;
    base::Responder responder([&](base::Result<Json> a) { again.set_value(std::move(a)); });
    // The same failing command again: getting an answer at all shows that an earlier throw did not
    // disable the runner.
    ASSERT_TRUE(dispatcher.dispatch_command("align_local_audio", Json::object(), responder));
    EXPECT_FALSE(again.get_future().get().has_value());
}

// Code of a command that throws on the main thread (a main-thread command, or a task reading
// its arguments and preparing its job) must answer the call, not end the event loop.
TEST(DispatcherFailures, WhatACommandThrowsOnTheMainThreadBecomesItsAnswer) {
    testing_support::TempFolder root;
    testing_support::FakeAppHandle handle(root.path());
    CommandTable table;
    // As a main-thread command has no stopped text, its exception's message is the whole answer.
    table.add_main("inspect_media", [](const base::Fields&, CommandHandles) -> base::Result<Json> {
        throw std::runtime_error("basic_string::_M_create");
    });
    table.add_task("render_video", "The video export task stopped unexpectedly: {}",
                   [](const base::Fields&, CommandHandles) -> base::Result<Job> {
                       // Thrown while the job is being prepared, so it is caught in the dispatch
                       // itself. The answer still uses the stopped text, just as for a throw
                       // inside the job.
                       throw std::runtime_error("basic_string::_M_create");
                   });
    table.add_task("render_audio", "The audio export task stopped unexpectedly: {}",
                   [](const base::Fields&, CommandHandles) -> base::Result<Job> { throw 7; });
    bool job_started = false;
    // The starter records the call and drops the work, so a job handed over by mistake would show
    // here.
    Dispatcher dispatcher(std::move(table), handle, [&job_started](std::function<void()>) { job_started = true; });

    const std::pair<const char*, const char*> cases[] = {
        {"inspect_media", "basic_string::_M_create"},
        {"render_video", "The video export task stopped unexpectedly: basic_string::_M_create"},
        {"render_audio", "The audio export task stopped unexpectedly: an unknown failure"},
    };
    for (const auto& [command, expected] : cases) {
        SCOPED_TRACE(command);
        Captured captured;
        base::Responder responder = capture(captured);
        ASSERT_TRUE(dispatcher.dispatch_command(command, Json::object(), responder));
        // Looked at straight after the dispatch with no waiting: failures during preparation are
        // answered before it returns.
        ASSERT_TRUE(captured.answer);
        EXPECT_FALSE(captured.answer->has_value());
        EXPECT_EQ(error_of(*captured.answer), expected);
    }
    EXPECT_FALSE(job_started);
}

// At exit the running tasks end through their children (a converter with minutes to go is
// killed, not waited for); once the tasks were stopped, a new one answers at once and runs
// nothing.
TEST(DispatcherTasks, StoppingTheTasksAtExitEndsTheirChildrenAndRefusesNewOnes) {
    // Stopping ends every child process of the application, so it is kept out of the process
    // running the other tests. Each check inside returns a sentence saying what went wrong.
    EXPECT_IN_OWN_PROCESS([]() -> std::string {
        testing_support::TempFolder root;
        testing_support::FakeAppHandle handle(root.path());
        TaskControl control;
        // Counts the jobs whose code began; read at the end, after the stop has waited for the
        // running one.
        int jobs = 0;
        CommandTable table;
        table.add_task("render_video", "The video export task stopped unexpectedly: {}",
                       [&](const base::Fields&, CommandHandles) -> base::Result<Job> {
                           return Job([&]() -> base::Result<Json> {
                               ++jobs;
                               // A sleep of 60 seconds takes the converter's place. It outlasts
                               // the waiting in this test, so an early end points to the stop.
                               auto converter = base::Child::start({.program = "/bin/sleep", .arguments = {"60"}});
                               if (!converter) return base::error(converter.error());
                               {
                                   // Announced after the child was started, so the stop cannot
                                   // come while there is no child to end.
                                   std::lock_guard lock(control.mutex);
                                   ++control.started;
                                   control.changed.notify_all();
                               }
                               // Blocks the worker until the child has ended, then answers with
                               // how it ended, which is how the test learns of the kill.
                               return Json(converter->wait().describe());
                           });
                       });
        Dispatcher dispatcher(std::move(table), handle);

        std::optional<base::Result<Json>> running_answer;
        base::Responder running([&](base::Result<Json> a) { running_answer = std::move(a); });
        dispatcher.dispatch_command("render_video", Json::object(), running);
        {
            std::unique_lock lock(control.mutex);
            if (!control.changed.wait_for(lock, std::chrono::seconds(10), [&] { return control.started == 1; })) {
                return "the task's converter never started";
            }
        }
        dispatcher.stop_tasks();
        // Shows that the stop waits for the task itself and not just for its child, since the
        // answer is written by the worker after the child has gone.
        if (!running_answer) return "the stop returned before the task had ended";
        // Signal 9 is SIGKILL. The job answers this as an ordinary value, because a killed child
        // is no error to this job.
        if (!running_answer->has_value() || value_of(*running_answer) != "signal 9") {
            return "the running task answered " + base::dump_compact(value_of(*running_answer)) + error_of(*running_answer);
        }

        Captured later;
        base::Responder responder = capture(later);
        // After the stop, starting a task throws. The dispatcher catches that and rejects with the
        // command's stopped text, with the reason in place of `{}`.
        dispatcher.dispatch_command("render_video", Json::object(), responder);
        if (!later.answer) return "a task dispatched after the stop was not answered at once";
        if (error_of(*later.answer) != "The video export task stopped unexpectedly: the application is closing") {
            return "a task dispatched after the stop answered: " + error_of(*later.answer);
        }
        // Still 1 from the first dispatch: the later call was answered without its job being
        // entered.
        if (jobs != 1) return "a job ran after the stop";
        return "";
    });
}

// Goes through three ways a responder can end: answered twice, dropped unanswered, and moved from.
// In each the callback must run exactly once.
TEST(Responder, AnswersExactlyOnceAndNeverLeavesTheCallerWaiting) {
    int answers = 0;
    std::string last_error;
    {
        base::Responder responder([&](base::Result<Json> a) {
            ++answers;
            last_error = error_of(a);
        });
        responder.reject("first");
        // The second answer is ignored, so the error "first" stays the last one recorded.
        responder.resolve(1);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_error, "first");

    // Here the responder is destroyed without having been used, and its destruction must deliver
    // `kUnansweredText`; otherwise the page would wait without end.
    answers = 0;
    { base::Responder dropped([&](base::Result<Json> a) { ++answers, last_error = error_of(a); }); }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last_error, base::kUnansweredText);

    answers = 0;
    {
        // Both objects are destroyed at the end of this block. The duty to answer went with the
        // move, so the emptied one must stay silent; a count of 2 would mean that it answered as
        // well.
        base::Responder moved_from([&](base::Result<Json>) { ++answers; });
        base::Responder moved_to(std::move(moved_from));
        moved_to.resolve(nullptr);
    }
    EXPECT_EQ(answers, 1) << "a moved-from responder must not answer again";
}

}  // namespace
}  // namespace app
