#pragma once
// Joins the Final Cut transfer view to the application: the first stage of the setup step
// installs it over the window "main", its events reach the page through `event`, and the
// application's own URLs become page events that bring the window to the front.

#include <memory>

#include "base/result.hpp"
#include "bridges/final_cut/transfer_rules.hpp"

namespace shell {
class Shell;
}

namespace final_cut {

/**
 * Keeps the application handle for `event` (the first one given stays), installs the view
 * over the window "main" with the cards of `board`, and handles the application's URLs.
 * "Main window missing" without that window.
 */
base::Result<void> install(shell::Shell& shell, std::shared_ptr<CardBoard> board);

/** An event of the transfer view for every listener of the page; dropped before `install`. */
void event(const char* name, const char* payload);

}  // namespace final_cut
