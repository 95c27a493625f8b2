/*
 * Answers WebKit's question of whether a view may follow a navigation. The signal handler draws
 * the address, target and cause out of WebKit's objects, asks navigation_outcome, which needs no
 * view and so can be tested alone, and carries out its answer. The only state is the origin,
 * reached through the pointer given at connection.
 */
#include "shell/navigation_policy.hpp"

#include <webkit2/webkit2.h>

#include "base/glib/launch_environment.hpp"

namespace shell {

namespace {

bool is_app_address(std::string_view uri, std::string_view origin) {
    return uri == origin || (uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/'));
}

bool is_web_address(std::string_view uri) {
    return uri.starts_with("http://") || uri.starts_with("https://");
}

// A frame's own loads, and navigations made by scripts, are of another type or carry no
// user gesture.
NavigationCause cause_of(WebKitNavigationAction* action) {
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
    return clicked ? NavigationCause::UserClickedLink : NavigationCause::Other;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer origin) {
    // Response decisions are a different class, so the cast below would not fit them; FALSE passes
    // them on to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationTarget target =
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? NavigationTarget::SameView : NavigationTarget::NewWindow;
    switch (navigation_outcome(uri, *static_cast<const std::string*>(origin), target, cause_of(action))) {
        case NavigationOutcome::Load:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationOutcome::OpenInBrowser:
            g_app_info_launch_default_for_uri(uri.c_str(), base::glib::launch_context_for_others().get(), nullptr);
            break;
        case NavigationOutcome::Refuse:
            break;
    }
    // Opening the browser also ends here, since the view must drop that navigation; TRUE keeps
    // later handlers from deciding again.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

NavigationOutcome navigation_outcome(std::string_view uri, std::string_view origin, NavigationTarget target,
                                     NavigationCause cause) {
    if (target == NavigationTarget::SameView && (is_app_address(uri, origin) || uri == "about:blank")) {
        return NavigationOutcome::Load;
    }
    // New windows skip the test above, so even the page's own address is judged here by scheme and
    // click.
    if (is_web_address(uri) && cause == NavigationCause::UserClickedLink) return NavigationOutcome::OpenInBrowser;
    return NavigationOutcome::Refuse;
}

void apply_navigation_policy(WebKitWebView* view, const std::string& origin) {
    // The handler reads the caller's string through this pointer at each decision; the const_cast
    // only satisfies gpointer.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                     const_cast<gpointer>(static_cast<const void*>(&origin)));
}

}  // namespace shell
