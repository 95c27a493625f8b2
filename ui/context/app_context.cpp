/*
 * Fills in the updater's manifest address and key from build-time macros and leaves every other
 * field at its declared default. The page addresses repeat the default scheme, host and page name,
 * so they must change together with those.
 */
#include "ui/context/app_context.hpp"

// Both are settings of the build (ORVANE_UPDATE_MANIFEST_URL, ORVANE_UPDATE_PUBLIC_KEY in
// ui/CMakeLists.txt).
#ifndef ORVANE_UPDATE_MANIFEST_URL
#define ORVANE_UPDATE_MANIFEST_URL "https://updates.orvane.invalid/updates/tester.json"
#endif
#ifndef ORVANE_UPDATE_PUBLIC_KEY
#define ORVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace ui {

ApplicationContext build_application_context() {
    ApplicationContext context;
    context.updater.manifest_url = ORVANE_UPDATE_MANIFEST_URL;
    context.updater.public_key = ORVANE_UPDATE_PUBLIC_KEY;
    return context;
}

std::string_view page_origin() { return "orvane-app://localhost"; }
std::string_view page_start_url() { return "orvane-app://localhost/index.html"; }

}  // namespace ui
