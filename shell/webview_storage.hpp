#pragma once
// Where the web view keeps the page's storage (its local storage, databases and caches).

#include "base/glib/owners.hpp"

typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace shell {

/**
 * The data manager for the page's web context. Page storage is kept between runs in fixed
 * folders, "webview" under the local data and cache folders, made private to the user. When
 * they cannot be made the page keeps its storage for this run only, and the reason is
 * reported: storage never goes to a shared folder such as the temporary folder, where another
 * user may have made it first.
 */
base::glib::GObjectPtr<WebKitWebsiteDataManager> website_data_manager();

}  // namespace shell
