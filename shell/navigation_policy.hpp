#pragma once
// Where the page's view may go. The view loads only the page's own addresses (and the blank
// page WebKit starts from); it never opens a second window. A web link the user clicked opens
// in the system browser; any other way outside (a frame's address, a script's navigation) is
// refused silently, since only a click counts as the user asking to go there.

#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

/** Where a navigation would load: in the view itself, or in a new window the page asks for. */
enum class NavigationTarget { SameView, NewWindow };

/** What started a navigation: the user clicking a link, or anything else (a frame, a script). */
enum class NavigationCause { UserClickedLink, Other };

enum class NavigationOutcome {
    /** The view loads the address. */
    Load,
    /** The view stays where it is and the system browser opens the address. */
    OpenInBrowser,
    /** The view stays where it is and nothing else happens. */
    Refuse,
};

/** The outcome of a navigation to `uri` for a page served at `origin` ("scheme://host"). */
NavigationOutcome navigation_outcome(std::string_view uri, std::string_view origin, NavigationTarget target,
                                     NavigationCause cause);

/**
 * Holds `view` to the navigation policy of the page served at `origin`. The view keeps a
 * pointer to `origin`, which must outlive it; responses are left to WebKit.
 */
void apply_navigation_policy(WebKitWebView* view, const std::string& origin);

}  // namespace shell
