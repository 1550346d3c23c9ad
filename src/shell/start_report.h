#pragma once
// For the start-up benchmark (TAVLIO_REPORT_LOAD set): lines on standard error when
// the main window shows ("window-shown") and, after each change of the focused
// text field's value has been drawn, that value's length ("input N"). Nothing of
// what is typed is reported. Without the variable nothing is added.
#include <webkit2/webkit2.h>

namespace tavlio::shell {

bool start_report_asked();
void report_window_shown(GtkWidget* window);
void report_input(WebKitUserContentManager* contents);

}  // namespace tavlio::shell
