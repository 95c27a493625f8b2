#pragma once
// The render-progress events of one render: a stage at the start and at the end, and the
// converter's progress in between, spread over every converter run of the render.

#include <chrono>
#include <string_view>

#include "base/app_handle.hpp"
#include "media/progress/progress_throttle.hpp"

namespace media {

inline constexpr std::string_view kRenderProgressEvent = "render-progress";

/**
 * Emits render-progress. Percents only rise over the whole render: a converter report
 * that would not raise the bar above what was last shown (the stage's 1 % included) is
 * not sent, nor one that comes sooner than `kProgressInterval` after the last one sent.
 */
class RenderProgress {
public:
    /** `interval`: the least time between two converter reports sent (tests give 0). */
    explicit RenderProgress(base::AppHandle& app, std::chrono::milliseconds interval = kProgressInterval)
        : app_(app), throttle_(interval) {}

    /** {"percent", "stage"}; the bar stands at `percent` from now on. */
    void stage(double percent, const char* stage);

    /** The converter run about to start covers `share` of the whole (0..1) after `before`. */
    void begin_run(double before, double share, double expected_seconds);

    /** A line of the running converter's progress output. */
    void line(std::string_view text);

    /**
     * Sends the converter report that came too soon after the last one sent and was held
     * back, once the converter runs are over: the bar shows how far they got.
     */
    void flush();

private:
    // The whole render's percent, sent when it raises the bar (at most 99).
    void report(double percent);

    base::AppHandle& app_;
    double before_ = 0;
    double share_ = 1;
    double expected_ = 1;
    double shown_ = 0;
    ProgressThrottle throttle_;
};

}  // namespace media
