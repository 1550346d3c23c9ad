#pragma once
// The window shell: GTK3 + WebKitGTK. The only code that touches either.
namespace tavlio::shell {

// The start routine: builds the context, opens the main window, locks the screen
// and runs the event loop until exit. Returns the process's exit status.
int run(int argc, char** argv);

}  // namespace tavlio::shell
