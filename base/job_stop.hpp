#pragma once
// Asking a running job to stop. A job's worker thread works for its job's stop while it
// runs; the long in-process work of a job (hashing a model file, reading its word reports)
// looks at it between steps and ends early, and the job's children are known by it, so that
// ending one job's work stops its own tools and nobody else's (an update's unpacking goes on
// when the page that started a render has gone).

#include <atomic>
#include <memory>
#include <string_view>

namespace base {

/** The answer of work that ended because its job was asked to stop; nobody waits for it. */
inline constexpr std::string_view kJobStoppedText = "The work was stopped before it finished.";

class JobStop {
public:
    /** Asks the job to stop; safe from any thread, and asking again changes nothing. */
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

/** The stop of the job the calling thread works for; null on a thread that works for none. */
const std::shared_ptr<JobStop>& current_job_stop();

/** Whether the job the calling thread works for was asked to stop; false outside a job. */
bool stop_requested();

/**
 * The calling thread works for the job of `stop` while this lives (a worker of the job, or a
 * helper thread the job starts); the thread's earlier job comes back afterwards.
 */
class WorksFor {
public:
    explicit WorksFor(std::shared_ptr<JobStop> stop);
    ~WorksFor();
    WorksFor(const WorksFor&) = delete;
    WorksFor& operator=(const WorksFor&) = delete;

private:
    std::shared_ptr<JobStop> previous_;
};

}  // namespace base
