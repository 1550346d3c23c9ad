#pragma once
// Keys pressed between the moment the main window shows and the moment its page can
// take them would reach a page that is not ready (no document, or the name field
// not focused yet) and be lost without a sign. They are held and handed to the page,
// in the order they were pressed, once its scripts have run.
#include <webkit2/webkit2.h>

namespace tavlio::shell {

// Holds the key presses and releases `window` receives until the page in `view` has
// run its scripts (its DOMContentLoaded; or, should that never come, for at most a
// few seconds), then replays them through the window to the view. WebKit's own
// load-finished is no sign of that: it can come while the document is still loading.
void hold_keys_until_page_ready(GtkWidget* window, WebKitWebView* view);

}  // namespace tavlio::shell
