#include "shell/start_report.h"

#include <iostream>

#include "config.h"

namespace tavlio::shell {
namespace {

constexpr const char* kWorld = "startreport";

// In its own script world, so the page sees nothing of it. The length is posted
// after the next frame, when the change is on screen.
constexpr const char* kInputReportJs = R"js(
document.addEventListener('input', (event) => {
  const length = String(event.target.value ?? event.target.textContent ?? '').length;
  requestAnimationFrame(() => window.webkit.messageHandlers.startReport.postMessage(length));
}, true);
)js";

gboolean on_window_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::cerr << "window-shown" << std::endl;
  return FALSE;
}

gboolean on_input_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  std::cerr << "input " << jsc_value_to_int32(value) << std::endl;
  JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

}  // namespace

bool start_report_asked() { return g_getenv("TAVLIO_REPORT_LOAD") != nullptr; }

void report_window_shown(GtkWidget* window) {
  if (start_report_asked()) g_signal_connect(window, "map-event", G_CALLBACK(on_window_mapped), nullptr);
}

void report_input(WebKitUserContentManager* contents) {
  if (!start_report_asked()) return;
  const std::string own_pages = std::string(config::kOrigin) + "/*";
  const char* own_origin[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kInputReportJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, script);
  webkit_user_script_unref(script);
  g_signal_connect(contents, "script-message-with-reply-received::startReport", G_CALLBACK(on_input_report), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(contents, "startReport", kWorld);
}

}  // namespace tavlio::shell
