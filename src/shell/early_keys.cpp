#include "shell/early_keys.h"

#include <vector>

#include "shell/world_script.h"

namespace tavlio::shell {
namespace {

// A page that has not run its scripts after this long is not waited for any more.
constexpr guint kLongestHoldSeconds = 10;

// In its own script world, so the page sees nothing of it. The page can take keys once
// a field of it has the focus (the name field takes it as it is parsed), or at the
// latest when its scripts have run (DOMContentLoaded comes after the module scripts).
constexpr const char* kEarlyKeysWorld = "earlykeys";
constexpr const char* kPageReadyJs = R"js(
(() => {
  let told = false;
  const tell = () => {
    if (told) return;
    told = true;
    window.webkit.messageHandlers.pageReady.postMessage(null);
  };
  const editable = (e) => e instanceof HTMLInputElement || e instanceof HTMLTextAreaElement || e?.isContentEditable;
  document.addEventListener('focusin', (event) => { if (editable(event.target)) tell(); }, true);
  document.addEventListener('DOMContentLoaded', tell, { once: true });
})();
)js";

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

gboolean on_page_ready(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  release(static_cast<EarlyKeys*>(data));
  answer_nothing(value, reply);
  return TRUE;
}

gboolean on_longest_hold(gpointer data) {
  release(static_cast<EarlyKeys*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void hold_keys_until_page_ready(GtkWidget* window, WebKitWebView* view) {
  auto* keys = new EarlyKeys{window, {}};  // lives as long as the main window: the whole process
  g_signal_connect(window, "key-press-event", G_CALLBACK(hold_key), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(hold_key), keys);
  add_world_script(webkit_web_view_get_user_content_manager(view), kEarlyKeysWorld, kPageReadyJs, "pageReady", on_page_ready,
                   keys);
  g_timeout_add_seconds(kLongestHoldSeconds, on_longest_hold, keys);
}

}  // namespace tavlio::shell
