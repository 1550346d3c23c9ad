/*
 * Hooks a dialog's map signal and, 300 ms later, walks its widget tree and appends the title and
 * label texts to the test's file. The reference taken at mapping keeps the dialog valid until the
 * timeout has run. Outside test builds the entry point does nothing.
 */
#include "shell/widget_texts.h"

#include <fstream>
#include <string>
#include <vector>

#include "result.h"

namespace tavlio::shell {
namespace {

#ifdef TAVLIO_AUTOMATION
void collect(GtkWidget* widget, std::vector<std::string>& texts) {
  if (GTK_IS_LABEL(widget)) {
    // The label as it was set, markup and mnemonic underscores included: "_Open" is written as
    // "_Open".
    const char* text = gtk_label_get_label(GTK_LABEL(widget));
    if (text && *text) texts.emplace_back(text);
  }
  if (GTK_IS_CONTAINER(widget)) {
    // Internal children are visited too, which gtk_container_foreach would skip.
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { collect(child, *static_cast<std::vector<std::string>*>(data)); }, &texts);
  }
}

gboolean write_texts(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  const char* file = g_getenv("TAVLIO_TEST_WIDGET_TEXTS");
  std::vector<std::string> texts;
  collect(dialog, texts);
  json line = {{"title", gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : ""},
               {"texts", texts}};
  std::ofstream(file, std::ios::app) << line.dump() << "\n";
  // Balances the g_object_ref of the map handler, so it comes after the last use of the dialog.
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}
#endif

}  // namespace

void report_widget_texts(GtkWidget* dialog) {
#ifdef TAVLIO_AUTOMATION
  const char* file = g_getenv("TAVLIO_TEST_WIDGET_TEXTS");
  if (!file || !*file) return;
  // The file chooser fills its places list after it is mapped.
  g_signal_connect(dialog, "map", G_CALLBACK(+[](GtkWidget* d, gpointer) { g_timeout_add(300, write_texts, g_object_ref(d)); }),
                   nullptr);
#else
  (void)dialog;
#endif
}

}  // namespace tavlio::shell
