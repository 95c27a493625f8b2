#include "media/progress/render_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_app_handle.hpp"
#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

// One thing that happens during a render: a stage, the start of a converter run (its
// place in the whole and its expected seconds), or a line of the converter's output.
struct Step {
    enum class Kind { Stage, Run, Line } kind;
    double first = 0;
    double second = 0;
    double third = 0;
    const char* text = "";
};

Step stage(double percent, const char* name) { return {Step::Kind::Stage, percent, 0, 0, name}; }
Step run(double before, double share, double seconds) { return {Step::Kind::Run, before, share, seconds}; }
Step line(const char* text) { return {Step::Kind::Line, 0, 0, 0, text}; }

TEST(RenderProgress, PercentsNeverGoDownOverTheWholeRender) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"reports below the first stage's 1 % are held back",
         {stage(1, "Preparing"), run(0, 1, 10), line("out_time_us=20000"), line("out_time_us=0"),
          line("out_time_us=500000")},
         {R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":5.0})"}},
        {"repeated and falling reports are not sent",
         {stage(1, "Preparing"), run(0, 1, 10), line("out_time_us=5000000"), line("out_time_us=5000000"),
          line("out_time_us=4000000"), line("out_time_us=-1"), line("out_time_us=6000000")},
         {R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":50.0})", R"({"percent":60.0})"}},
        {"other lines are ignored",
         {stage(1, "Preparing"), run(0, 1, 10), line("out_time_us=N/A"), line("progress=continue"),
          line("out_time_ms=9000000"), line("out_time_us=2000000")},
         {R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":20.0})"}},
        {"each segment continues where the one before ended",
         {stage(1, "Preparing"), run(0, 0.5, 10), line("out_time_us=10000000"), run(0.5, 0.45, 10),
          line("out_time_us=0"), line("out_time_us=5000000"), run(0.95, 0.05, 20), line("out_time_us=0"),
          line("out_time_us=20000000")},
         {R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":49.5})", R"({"percent":50.0})",
          R"({"percent":72.5})", R"({"percent":95.0})", R"({"percent":99.0})"}},
        {"the closing stage follows reports that reached 99",
         {stage(1, "Preparing"), run(0, 1, 2), line("out_time_us=9000000"), stage(99, "Validating")},
         {R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":99.0})", R"({"percent":99.0,"stage":"Validating"})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::FakeAppHandle app(folder.path());
        RenderProgress progress(app, std::chrono::milliseconds(0));  // every rise counts here
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Kind::Stage: progress.stage(step.first, step.text); break;
                case Step::Kind::Run: progress.begin_run(step.first, step.second, step.third); break;
                case Step::Kind::Line: progress.line(step.text); break;
            }
        }
        std::vector<std::string> events;
        for (const auto& [name, payload] : app.events()) {
            EXPECT_EQ(name, "render-progress");
            events.push_back(base::dump_compact(payload));
        }
        EXPECT_EQ(events, c.events);
    }
}

// The converter may print progress as fast as it can (a short file, a fast encoder): reports
// that come within a twentieth of a second of the last one sent wait for a later one.
TEST(RenderProgress, AFloodOfRisingReportsIsSentAFewTimesASecond) {
    testing_support::TempFolder folder;
    testing_support::FakeAppHandle app(folder.path());
    RenderProgress progress(app);
    progress.stage(1, "Preparing");
    progress.begin_run(0, 1, 1000);
    const auto began = std::chrono::steady_clock::now();
    for (int tenth = 1; tenth <= 9000; ++tenth) {
        progress.line("out_time_us=" + std::to_string(tenth * 100000));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const std::size_t allowed = 2 + static_cast<std::size_t>(elapsed / kProgressInterval);
    EXPECT_LE(app.events().size(), 1 + allowed) << "9000 rising reports in " << elapsed.count() << " ms";
    EXPECT_GE(app.events().size(), 2u) << "the first report is sent at once";
}

// The converter's last reports often come within one interval of each other, the very last
// one held back; once the runs are over it is sent, so the bar stops where the converter got.
TEST(RenderProgress, TheReportHeldBackLastIsSentWhenTheRunsEnd) {
    testing_support::TempFolder folder;
    testing_support::FakeAppHandle app(folder.path());
    RenderProgress progress(app, std::chrono::hours(1));
    progress.stage(1, "Preparing");
    progress.begin_run(0, 1, 10);
    progress.line("out_time_us=5000000");
    progress.line("out_time_us=7000000");
    progress.line("out_time_us=9500000");
    progress.flush();
    progress.flush();
    std::vector<std::string> events;
    for (const auto& [name, payload] : app.events()) events.push_back(base::dump_compact(payload));
    EXPECT_EQ(events, (std::vector<std::string>{R"({"percent":1.0,"stage":"Preparing"})", R"({"percent":50.0})",
                                                R"({"percent":95.0})"}));
}

}  // namespace
}  // namespace media
