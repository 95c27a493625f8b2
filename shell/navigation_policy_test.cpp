#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

constexpr std::string_view kOrigin = "orvane-app://localhost";

TEST(NavigationPolicy, TheViewLoadsOnlyThePagesOwnAddressesAndOnlyAClickedWebLinkLeavesForTheBrowser) {
    using enum NavigationTarget;
    using enum NavigationCause;
    using enum NavigationOutcome;
    struct Case {
        const char* uri;
        NavigationTarget target;
        NavigationCause cause;
        NavigationOutcome outcome;
    };
    const Case cases[] = {
        {"orvane-app://localhost", SameView, Other, Load},
        {"orvane-app://localhost/index.html", SameView, Other, Load},
        {"orvane-app://localhost/index.html#/project", SameView, UserClickedLink, Load},
        {"about:blank", SameView, Other, Load},
        // A host that merely begins with the page's host is another site.
        {"orvane-app://localhost.example.com/index.html", SameView, Other, Refuse},
        {"orvane-app://localhostile/", SameView, UserClickedLink, Refuse},
        // The page never opens a second window, not even on itself.
        {"orvane-app://localhost/index.html", NewWindow, UserClickedLink, Refuse},
        {"about:blank", NewWindow, Other, Refuse},
        // Only the user's click takes a web address to the browser, from the view or a new window.
        {"https://example.com/help", SameView, UserClickedLink, OpenInBrowser},
        {"http://example.com/", NewWindow, UserClickedLink, OpenInBrowser},
        {"https://example.com/frame", SameView, Other, Refuse},
        {"https://example.com/popup", NewWindow, Other, Refuse},
        // Nothing but a web address is handed to the system to open.
        {"file:///etc/passwd", SameView, UserClickedLink, Refuse},
        {"mailto:someone@example.com", SameView, UserClickedLink, Refuse},
        {"javascript:alert(1)", NewWindow, UserClickedLink, Refuse},
        {"", SameView, UserClickedLink, Refuse},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.uri) + (each.target == NewWindow ? " in a new window" : "") +
                     (each.cause == UserClickedLink ? " clicked" : ""));
        EXPECT_EQ(navigation_outcome(each.uri, kOrigin, each.target, each.cause), each.outcome);
    }
}

}  // namespace
}  // namespace shell
