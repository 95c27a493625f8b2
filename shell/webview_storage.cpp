/*
 * Prepares the private folders for page storage and builds WebKit's data manager over them, or an
 * in-memory one when a folder cannot be found or made.
 */
#include "shell/webview_storage.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>

#include "base/result.hpp"
#include "base/user_folders.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

struct StorageFolders {
    fs::path data;
    fs::path cache;
};

base::Result<StorageFolders> make_storage_folders() {
    const fs::path data_folder = OV_TRY(base::local_data_folder());
    const fs::path cache_folder = OV_TRY(base::cache_folder());
    // Parents stand before their children, so the application's own data and cache folders are
    // made private as well as the "webview" ones inside them. A failure ends the loop early, and
    // folders already made stay in place.
    for (const fs::path& folder : {data_folder, cache_folder, data_folder / "webview", cache_folder / "webview"}) {
        OV_TRY_VOID(base::make_private_folder(folder));
    }
    return StorageFolders{data_folder / "webview", cache_folder / "webview"};
}

}  // namespace

base::glib::GObjectPtr<WebKitWebsiteDataManager> website_data_manager() {
    auto folders = make_storage_folders();
    if (!folders) {
        std::fprintf(stderr, "Page storage lasts this run only: %s\n", folders.error().c_str());
        return base::glib::GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
    }
    return base::glib::GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
        "base-data-directory", folders->data.c_str(), "base-cache-directory", folders->cache.c_str(), nullptr));
}

}  // namespace shell
