#pragma once
// Guards every web view of the program carries, the main view and popups alike:
// nothing dragged in from another program, no page full screen, no printing, no
// further windows.
#include <webkit2/webkit2.h>

namespace tavlio::shell {

void guard_view(WebKitWebView* view);

}  // namespace tavlio::shell
