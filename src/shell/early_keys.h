#pragma once
// Keys pressed between the moment the main window shows and the moment its page has
// loaded would reach a page that cannot take them yet (no document, or the name
// field not focused yet) and be lost without a sign. They are held and handed to
// the page, in the order they were pressed, once it has loaded.
#include <webkit2/webkit2.h>

namespace tavlio::shell {

// Holds the key presses and releases `window` receives until `view` has finished its
// first load (or, should that never come, for at most a few seconds), then replays
// them through the window to the view.
void hold_keys_until_loaded(GtkWidget* window, WebKitWebView* view);

}  // namespace tavlio::shell
