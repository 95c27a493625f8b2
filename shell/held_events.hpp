#pragma once
// Events raised from URLs given to the application can arrive before the page has started
// listening (a URL on the first launch, or one that comes while the page loads). They are
// held per event name and delivered in their order once the page listens to that name.

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "base/json.hpp"

namespace shell {

class HeldEvents {
public:
    using Listens = std::function<bool(const std::string& event)>;
    using Send = std::function<void(const std::string& event, const base::Json& payload)>;

    HeldEvents(Listens listens, Send send) : listens_(std::move(listens)), send_(std::move(send)) {}

    /** Sends now when the page listens and nothing older waits; holds the event otherwise. */
    void emit(const std::string& event, const base::Json& payload);
    /** The page started listening to `event`: delivers what waits for it, oldest first. */
    void listener_added(const std::string& event);

    std::size_t held_count(const std::string& event) const;

private:
    Listens listens_;
    Send send_;
    std::map<std::string, std::deque<base::Json>> held_;
};

}  // namespace shell
