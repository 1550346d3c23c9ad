#pragma once
// Holding the screen on X11: the back end of the lockdown policy (lockdown/policy.h).
// It applies the policy to every window the program locks, watches the window
// manager and other clients, and carries out what the policy asks, for the whole
// life of the process.
#include <gtk/gtk.h>

#include <string>

namespace tavlio::shell {

struct App;

// The start-up hook: locks the main window before the first event and starts
// watching. Returns an error text for the fatal cases, empty on success.
std::string lock_main_window(App& app);

// A popup joins the lockdown above the main window and takes the input while the
// student works in it; when it closes the input goes back to the main window.
void lock_popup(App& app, GtkWindow* popup);

// The student is brought to this window (a popup brought forward again).
void attend_window(GtkWindow* window);

}  // namespace tavlio::shell
