#include "shell/early_keys.h"

#include <vector>

namespace tavlio::shell {
namespace {

// A page that has not loaded after this long is not waited for any more.
constexpr guint kLongestHoldSeconds = 10;

struct EarlyKeys {
  GtkWidget* window;
  std::vector<GdkEvent*> held;
  bool open = false;
};

// Runs before the window hands the key to the view (key events are run-last).
gboolean hold_key(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* keys = static_cast<EarlyKeys*>(data);
  if (keys->open) return FALSE;
  keys->held.push_back(gdk_event_copy(event));
  return TRUE;
}

void release(EarlyKeys* keys) {
  if (keys->open) return;
  keys->open = true;
  // Each replayed key takes the window's ordinary way to the focused view.
  for (GdkEvent* event : keys->held) {
    gtk_widget_event(keys->window, event);
    gdk_event_free(event);
  }
  keys->held.clear();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) release(static_cast<EarlyKeys*>(data));
}

gboolean on_longest_hold(gpointer data) {
  release(static_cast<EarlyKeys*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void hold_keys_until_loaded(GtkWidget* window, WebKitWebView* view) {
  auto* keys = new EarlyKeys{window, {}};  // lives as long as the main window: the whole process
  g_signal_connect(window, "key-press-event", G_CALLBACK(hold_key), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(hold_key), keys);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), keys);
  g_timeout_add_seconds(kLongestHoldSeconds, on_longest_hold, keys);
}

}  // namespace tavlio::shell
