#include "shell/popups.h"

#include <iostream>

#include "config.h"
#include "core/host.h"
#include "shell/lockdown.h"
#include "shell/view_guards.h"

namespace tavlio::shell {
namespace {

struct PopupClosed {
  App* app;
  std::string label;
};

// The context menu keeps what edits or copies text; navigation, downloads and
// anything that opens or saves elsewhere are taken out.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  static const WebKitContextMenuAction kKept[] = {
      WEBKIT_CONTEXT_MENU_ACTION_COPY,       WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
  };
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    bool kept = false;
    for (WebKitContextMenuAction k : kKept) kept = kept || action == k;
    if (!kept) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: show no menu at all
}

// A popup stays on the sites the exam allows (https only): a link, a redirect or a
// form to anywhere else is refused, and so are the program's own pages. A link
// meant for a new window opens in the popup itself when its address is allowed.
gboolean keep_to_allowed_sites(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  const auto* app = static_cast<const App*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  const bool blank = address == "about:blank" || address == "about:srcdoc";  // empty frames of the page itself
  const bool allowed = blank || storage::popup_navigation_allowed(app->host->exam_policy(), address);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && allowed && !blank) webkit_web_view_load_uri(view, address.c_str());
  else if (!allowed)
    std::cout << config::kHostLogTag << "Popup navigation refused: " << address << std::endl;
  return TRUE;
}

}  // namespace

bool focus_popup(App& app, const std::string& window_label) {
  auto it = app.popups.find(window_label);
  if (it == app.popups.end()) return false;
  gtk_window_present(it->second);
  attend_window(it->second);
  return true;
}

CommandResult create_popup(App& app, const std::string& url, const std::string& window_label, const std::string& title) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, window_label.c_str());
  gtk_window_set_role(GTK_WINDOW(window), window_label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  // A close control of the popup's own: the locked screen holds the pointer, so a
  // window manager's frame buttons are out of reach (and a kiosk session has none).
  GtkWidget* title_bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(title_bar), title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(title_bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(title_bar), ":close");
  gtk_window_set_titlebar(GTK_WINDOW(window), title_bar);
  gtk_window_set_default_size(GTK_WINDOW(window), config::kPopupWidth, config::kPopupHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  // The main view's web context (downloads refused there), but a content manager
  // of its own: the bridge lives only in the main view's.
  WebKitUserContentManager* contents = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context, "user-content-manager", contents, nullptr));
  g_object_unref(contents);
  guard_view(view);
  g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(keep_to_allowed_sites), &app);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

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
  lock_popup(app, GTK_WINDOW(window));
  return nothing();
}

}  // namespace tavlio::shell
