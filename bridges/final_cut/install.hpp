#pragma once
// Joins the Final Cut transfer view to the application: the first stage of the setup step
// installs it over the window "main", its events reach the page through the shell's handle,
// and the application's own URLs become page events that bring the window to the front.

#include <memory>

#include "base/result.hpp"
#include "bridges/final_cut/transfer_rules.hpp"
#include "bridges/final_cut/transfer_view.hpp"

namespace shell {
class Shell;
}

namespace final_cut {

/**
 * Installs the view over the window "main" with the cards of `board` and handles the
 * application's URLs. The caller keeps the view for as long as it should take drags.
 * "Main window missing" without that window.
 */
base::Result<std::unique_ptr<TransferView>> install(shell::Shell& shell, std::shared_ptr<CardBoard> board);

}  // namespace final_cut
