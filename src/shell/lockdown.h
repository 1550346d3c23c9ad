#pragma once
// Holding the screen on X11: the back end of the lockdown policy (lockdown/policy.h).
// It applies the policy to every window the program locks, watches the window
// manager and other clients, and carries out what the policy asks, for the whole
// life of the process.
#include <gtk/gtk.h>

#include <string>

#include "result.h"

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

// The session starts (or goes on after a failed delivery, `resumed`): from now until
// `end_lock_session` close requests are refused and incidents reach the page (event
// `tavlio-lock`: {notice}, {incident}, {synthetic}). While another program holds the
// keyboard grab nothing starts: {keyboardHeld: true}. Otherwise {keyboardHeld: false,
// environment: {monitors, virtualised, otherWindows}}.
json begin_lock_session(bool resumed);

// Delivery: the session ends; answers what is still open ({open: [...], syntheticKeys}).
json end_lock_session();

// A close request from outside during a session: refused and recorded (true), or
// let through outside a session (false).
bool refuse_close_request();

}  // namespace tavlio::shell
