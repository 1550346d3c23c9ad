#include "shell/popups.h"

#include "config.h"
#include "shell/lockdown.h"

namespace tavlio::shell {
namespace {

struct PopupClosed {
  App* app;
  std::string label;
};

// Swallowed: a popup page opens no further windows and never leaves its window's frame.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
gboolean refuse(WebKitWebView*, gpointer) { return TRUE; }

}  // namespace

bool focus_popup(App& app, const std::string& window_label) {
  auto it = app.popups.find(window_label);
  if (it == app.popups.end()) return false;
  gtk_window_present(it->second);
  return true;
}

CommandResult create_popup(App& app, const std::string& url, const std::string& window_label,
                           const std::string& title) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, window_label.c_str());
  gtk_window_set_role(GTK_WINDOW(window), window_label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config::kPopupWidth, config::kPopupHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  WebKitUserContentManager* contents = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contents, nullptr));
  g_object_unref(contents);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(refuse), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(refuse), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(refuse), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  raise_popup(GTK_WINDOW(window), app.main_window);

  app.popups[window_label] = GTK_WINDOW(window);
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* closed = static_cast<PopupClosed*>(data);
        closed->app->popups.erase(closed->label);
      }),
      new PopupClosed{&app, window_label}, [](gpointer data, GClosure*) { delete static_cast<PopupClosed*>(data); },
      GConnectFlags(0));

  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(window);
  return nothing();
}

}  // namespace tavlio::shell
