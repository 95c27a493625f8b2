/*
 * Drives HeldEvents with a fake page, whose set answers the listening question and whose list
 * records each send, to check the order per name and that nothing is sent twice.
 */
#include "shell/held_events.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace shell {
namespace {

struct Page {
    std::set<std::string> listening;
    std::vector<std::pair<std::string, base::Json>> delivered;
};

// Both callbacks refer to the page, so it must outlive the result; each test declares it first and
// so destroys it last.
HeldEvents events_for(Page& page) {
    return HeldEvents([&page](const std::string& event) { return page.listening.count(event) != 0; },
                      [&page](const std::string& event, const base::Json& payload) {
                          page.delivered.emplace_back(event, payload);
                      });
}

TEST(HeldEvents, EventsBeforeTheFirstListenerArriveInOrderOnceItListens) {
    Page page;
    HeldEvents events = events_for(page);
    events.emit("premiere-open", "JOB00001");
    events.emit("premiere-folder-pairing", "orvane://premiere-pairing?folder=x");
    events.emit("premiere-open", "JOB00002");
    EXPECT_TRUE(page.delivered.empty());

    // The set changes before listener_added, which only flushes; later emits ask the set.
    page.listening.insert("premiere-open");
    events.listener_added("premiere-open");
    ASSERT_EQ(page.delivered.size(), 2u);
    EXPECT_EQ(page.delivered[0].second, "JOB00001");
    EXPECT_EQ(page.delivered[1].second, "JOB00002");
    // The other event still waits for its own listener.
    EXPECT_EQ(events.held_count("premiere-folder-pairing"), 1u);

    // This name's queue is gone by now, so the event goes straight out.
    events.emit("premiere-open", "JOB00003");
    ASSERT_EQ(page.delivered.size(), 3u);
    EXPECT_EQ(page.delivered[2].second, "JOB00003");
}

TEST(HeldEvents, ARepeatedListenDeliversNothingTwice) {
    Page page;
    HeldEvents events = events_for(page);
    events.emit("premiere-open", "JOB00001");
    page.listening.insert("premiere-open");
    events.listener_added("premiere-open");
    // The first call erased the entry, so this one returns early.
    events.listener_added("premiere-open");
    EXPECT_EQ(page.delivered.size(), 1u);
}

}  // namespace
}  // namespace shell
