/*
 * Sends an event at once or queues it under its name, and empties a name's queue when its listener
 * is announced.
 */
#include "shell/held_events.hpp"

namespace shell {

void HeldEvents::emit(const std::string& event, const base::Json& payload) {
    auto waiting = held_.find(event);
    if (listens_(event) && (waiting == held_.end() || waiting->second.empty())) {
        send_(event, payload);
        return;
    }
    held_[event].push_back(payload);
}

void HeldEvents::listener_added(const std::string& event) {
    auto waiting = held_.find(event);
    if (waiting == held_.end()) return;
    std::deque<base::Json> batch;
    batch.swap(waiting->second);
    // The entry leaves the map before the first send, so a callback that changes held_ cannot
    // invalidate the loop.
    held_.erase(waiting);
    for (const base::Json& payload : batch) send_(event, payload);
}

std::size_t HeldEvents::held_count(const std::string& event) const {
    auto waiting = held_.find(event);
    return waiting == held_.end() ? 0 : waiting->second.size();
}

}  // namespace shell
