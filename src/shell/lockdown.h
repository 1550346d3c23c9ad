#pragma once
// Holding the screen. The inputs are platform-neutral values (window level,
// collection behaviour, presentation options); the X11 layer does what each means
// there: full screen, undecorated, kept above, on all workspaces, out of the task
// switcher. Applied once before the first event; never lifted while the process lives.
#include <gtk/gtk.h>

#include <string>

namespace tavlio::shell {

struct LockdownDescription {
  int activation_policy;
  int window_level;
  int collection_behaviour;
  int presentation_options;
};

LockdownDescription main_window_lockdown();
LockdownDescription popup_lockdown();

// The start-up hook for the main window. Returns an error text for the fatal cases
// (no main window, no native window), empty on success.
std::string lock_main_window(GtkWindow* window);

// Level and workspace behaviour of a popup, so it shows over the locked main window.
void raise_popup(GtkWindow* popup, GtkWindow* main_window);

}  // namespace tavlio::shell
