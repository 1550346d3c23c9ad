#pragma once
// Test builds only: the texts a dialog shows (its labels and buttons, the
// toolkit's own included), written as one JSON line to the file named by
// TAVLIO_TEST_WIDGET_TEXTS once the dialog is on screen, so an end-to-end test
// can read what the student sees.
#include <gtk/gtk.h>

namespace tavlio::shell {

void report_widget_texts(GtkWidget* dialog);

}  // namespace tavlio::shell
