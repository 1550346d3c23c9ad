#pragma once
// Whether a screen reader runs on the desktop, told to the page so that read-aloud
// gives way to it (ui/integrated-tts.js).
#include <webkit2/webkit2.h>

namespace tavlio::shell {

// Follows the accessibility bus's ScreenReaderEnabled flag (org.a11y.Status on the
// session bus's org.a11y.Bus) for the life of the view, and sets the page's
// `__tavlioScreenReader` and fires `tavlio-screen-reader` on every change and load.
// Without a session bus the page is simply never told (no screen reader can run then).
void follow_screen_reader(WebKitWebView* view);

}  // namespace tavlio::shell
