#include "shell/start_report.h"

#include <iostream>

#include "shell/world_script.h"

namespace tavlio::shell {
namespace {

constexpr const char* kStartReportWorld = "startreport";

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
  answer_nothing(value, reply);
  return TRUE;
}

}  // namespace

bool start_report_asked() { return g_getenv("TAVLIO_REPORT_LOAD") != nullptr; }

void report_window_shown(GtkWidget* window) {
  if (start_report_asked()) g_signal_connect(window, "map-event", G_CALLBACK(on_window_mapped), nullptr);
}

void report_input(WebKitUserContentManager* contents) {
  if (!start_report_asked()) return;
  add_world_script(contents, kStartReportWorld, kInputReportJs, "startReport", on_input_report, nullptr);
}

}  // namespace tavlio::shell
