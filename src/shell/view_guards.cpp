#include "shell/view_guards.h"

namespace tavlio::shell {
namespace {

gboolean refuse_signal(WebKitWebView*, gpointer) { return TRUE; }
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Drags from other windows (text or an address from another program) are refused;
// drags inside the page work.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) == widget) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) == widget) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

void guard_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page's full-screen request would lay one element over the whole view (the
  // window is full screen already): the request fails in the page.
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  // Software rendering: a school machine's broken GL driver (or a virtual display)
  // must never leave the student looking at an empty window.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(refuse_signal), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(refuse_signal), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(refuse_signal), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace tavlio::shell
