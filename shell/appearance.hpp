#pragma once
// The window follows the desktop's light or dark appearance: the freedesktop settings portal's
// colour scheme where a portal runs, else GNOME's interface setting, else GTK's own default.
// The web view's prefers-color-scheme follows GTK's dark preference.

namespace shell {

/** Starts following the appearance for the process's lifetime; from the main thread. */
void follow_system_appearance();

/** The portal's colour-scheme value (1 prefers dark) or GNOME's "prefer-dark" as a dark flag. */
bool portal_scheme_is_dark(unsigned value);
bool gnome_scheme_is_dark(const char* value);

}  // namespace shell
