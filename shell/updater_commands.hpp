#pragma once
// The updater's shell commands for the page:
//   "plugin:updater|check"                 {timeout?} (ms)  → null or {version, currentVersion, notes, date}
//   "plugin:updater|download_and_install"  {}               → null once installed; progress as
//                                                             updater::kProgressEvent events

#include <memory>

#include "shell/main_queue.hpp"
#include "shell/page_bridge.hpp"
#include "ui/context/app_context.hpp"
#include "updater/service.hpp"

namespace shell {

/** The updater for this build's settings and the running executable; events reach `bridge`. */
std::unique_ptr<updater::Service> make_updater(const ui::ApplicationContext& context, MainQueue& queue,
                                               PageBridge& bridge);

void add_updater_commands(PageBridge& bridge, updater::Service& service);

}  // namespace shell
