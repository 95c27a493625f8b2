#include "base/worker_set.hpp"

#include <cstdio>

namespace base {

namespace {

void report(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "A worker thread stopped unexpectedly: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "A worker thread stopped unexpectedly.\n");
    }
}

}  // namespace

WorkerSet::WorkerSet() : WorkerSet(report) {}

WorkerSet::WorkerSet(Failed failed) : failed_(std::move(failed)) {}

WorkerSet::~WorkerSet() { stop(); }

bool WorkerSet::start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    join_finished();
    auto worker = workers_.emplace(workers_.end());
    try {
        worker->thread = std::thread([this, worker, work = std::move(work)]() mutable {
            try {
                work();
            } catch (...) {
                if (failed_) failed_(std::current_exception());
            }
            // What the work held (its arguments, its responder) goes before the worker
            // counts as finished.
            work = nullptr;
            std::lock_guard finished(mutex_);
            worker->finished = true;
        });
    } catch (...) {
        workers_.erase(worker);
        throw;
    }
    return true;
}

// Finished workers have nothing left to run: joining them does not wait.
void WorkerSet::join_finished() {
    for (auto worker = workers_.begin(); worker != workers_.end();) {
        if (!worker->finished) {
            ++worker;
            continue;
        }
        worker->thread.join();
        worker = workers_.erase(worker);
    }
}

bool WorkerSet::close() {
    std::lock_guard lock(mutex_);
    const bool was_open = !closed_;
    closed_ = true;
    return was_open;
}

void WorkerSet::stop() {
    std::list<Worker> remaining;
    {
        // No worker is added once closed; the list nodes (which the workers mark) move intact.
        std::lock_guard lock(mutex_);
        closed_ = true;
        remaining.splice(remaining.end(), workers_);
    }
    for (Worker& worker : remaining) worker.thread.join();
}

std::size_t WorkerSet::running() {
    std::lock_guard lock(mutex_);
    join_finished();
    return workers_.size();
}

}  // namespace base
