#pragma once
// The application context: everything the window shell needs to know about Orvane,
// compiled in. No configuration file is read at run time.

#include <string_view>

#include "base/application_version.hpp"

namespace ui {

struct Identity {
    std::string_view product_name = "Orvane";
    std::string_view identifier = "com.velquist";
    std::string_view version = base::kApplicationVersion;
    std::string_view package_name = "orvane";
    std::string_view description = "A local-first AI interview rough-cut editor for Orvane";
};

struct WindowSettings {
    std::string_view label = "main";
    std::string_view page = "index.html";
    std::string_view title = "Orvane";
    int width = 1450;
    int height = 940;
    int minimum_width = 640;
    int minimum_height = 600;
    bool resizable = true;
    bool file_drops = true;
};

struct UpdaterSettings {
    std::string_view manifest_url;
    std::string_view public_key;
};

struct ApplicationContext {
    Identity identity;
    WindowSettings window;
    UpdaterSettings updater;
    /** The scheme and host of the page's own origin. */
    std::string_view page_scheme = "orvane-app";
    std::string_view page_host = "localhost";
};

/** Builds the context (the start-up runs it on a thread with an 8 MiB stack). */
ApplicationContext build_application_context();

/** "orvane-app://localhost" */
std::string_view page_origin();
/** "orvane-app://localhost/index.html" */
std::string_view page_start_url();

}  // namespace ui
