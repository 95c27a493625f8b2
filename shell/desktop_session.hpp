#pragma once
// The desktop session's manager, which announces the session's end to the applications that
// registered with it (GTK's "query-end"). GNOME's and Xfce's are reached on the session bus;
// where neither runs, registering would only try the desktop portal instead, which says
// nothing of a session's end without a backend that does, and complains at every start.

namespace shell {

/** Whether GNOME's or Xfce's session manager is on the session bus. Waits for the bus's answer. */
bool desktop_session_manager_present();

}  // namespace shell
