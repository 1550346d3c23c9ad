#include "shell/early_keys.h"

#include <string>
#include <vector>

#include "config.h"

namespace tavlio::shell {
namespace {

// A page that has not run its scripts after this long is not waited for any more.
constexpr guint kLongestHoldSeconds = 10;

// In its own script world, so the page sees nothing of it. The page can take keys once
// a field of it has the focus (the name field takes it as it is parsed), or at the
// latest when its scripts have run (DOMContentLoaded comes after the module scripts).
constexpr const char* kWorld = "earlykeys";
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
  JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

void tell_when_page_ready(WebKitUserContentManager* contents, EarlyKeys* keys) {
  const std::string own_pages = std::string(config::kOrigin) + "/*";
  const char* own_origin[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kPageReadyJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, script);
  webkit_user_script_unref(script);
  g_signal_connect(contents, "script-message-with-reply-received::pageReady", G_CALLBACK(on_page_ready), keys);
  webkit_user_content_manager_register_script_message_handler_with_reply(contents, "pageReady", kWorld);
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
  tell_when_page_ready(webkit_web_view_get_user_content_manager(view), keys);
  g_timeout_add_seconds(kLongestHoldSeconds, on_longest_hold, keys);
}

}  // namespace tavlio::shell
