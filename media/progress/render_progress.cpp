/*
 * Turns the converter's output lines into percentages of the whole render. begin_run sets the
 * place that line then maps its readings into, so it comes before its run's lines. All senders
 * share shown_, which never falls.
 */
#include "media/progress/render_progress.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "media/progress/progress_lines.hpp"

namespace media {

void RenderProgress::stage(double percent, const char* stage) {
    shown_ = std::max(shown_, percent);
    app_.emit(kRenderProgressEvent, base::Json{{"percent", percent}, {"stage", stage}});
}

void RenderProgress::begin_run(double before, double share, double expected_seconds) {
    before_ = before;
    share_ = share;
    expected_ = expected_seconds;
}

void RenderProgress::line(std::string_view text) {
    const auto run_percent = progress_percent(text, expected_);
    // Percent within the run becomes overall: before 0.5, share 0.45 and 50 give 72.5.
    if (run_percent) report(before_ * 100.0 + share_ * *run_percent);
}

void RenderProgress::flush() {
    const auto held = throttle_.held_back();
    if (!held || !(*held > shown_)) return;
    shown_ = *held;
    app_.emit(kRenderProgressEvent, base::Json{{"percent", *held}});
}

void RenderProgress::report(double percent) {
    const double overall = std::min(percent, 99.0);
    // A NaN fails this comparison too.
    if (!(overall > shown_) || !throttle_.admit(overall)) return;
    shown_ = overall;
    app_.emit(kRenderProgressEvent, base::Json{{"percent", overall}});
}

}  // namespace media
