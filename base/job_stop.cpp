/*
 * Keeps the calling thread's job in one thread-local slot, which the queries read and WorksFor
 * swaps.
 */
#include "base/job_stop.hpp"

#include <utility>

namespace base {

namespace {

std::shared_ptr<JobStop>& thread_job() {
    thread_local std::shared_ptr<JobStop> stop;
    return stop;
}

}  // namespace

const std::shared_ptr<JobStop>& current_job_stop() { return thread_job(); }

bool stop_requested() {
    const auto& stop = thread_job();
    return stop != nullptr && stop->requested();
}

WorksFor::WorksFor(std::shared_ptr<JobStop> stop) : previous_(std::exchange(thread_job(), std::move(stop))) {}

// Writes to the current thread's slot, so it must run on the constructing thread, innermost scope
// first.
WorksFor::~WorksFor() { thread_job() = std::move(previous_); }

}  // namespace base
