#pragma once
// The display connection lost: the X server ended before Orvane (at a logout it often ends
// first) or crashed. GDK's own handler of a lost connection ends the process at once, with
// whatever the page handed over and nobody wrote. This one takes its place: it makes the
// last writes, then ends the process.

#include <functional>

namespace shell {

/** The status of a process that ended because its display went away. */
inline constexpr int kDisplayLostStatus = 1;

/**
 * Takes over the loss of the default display's connection when that display is an X11 one
 * (on any other, nothing changes): `last_writes` runs once, on the main thread, and the
 * process ends. Call it on the main thread once GTK has opened the display.
 */
void end_on_display_loss(std::function<void()> last_writes);

/**
 * The ending has made its last writes itself (and what they write from may be gone): a loss
 * of the display from now on only ends the process.
 */
void display_loss_needs_no_writes();

}  // namespace shell
