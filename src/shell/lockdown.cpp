#include "shell/lockdown.h"

#include "config.h"

namespace tavlio::shell {
namespace {

constexpr int kFloatingLevel = 3;
constexpr int kCanJoinAllSpaces = 1;
constexpr int kFullScreenPrimary = 128;
constexpr int kHideDock = 2;
constexpr int kHideMenuBar = 8;
constexpr int kDisableProcessSwitching = 32;

void apply(GtkWindow* window, const LockdownDescription& d) {
  if (d.window_level >= kFloatingLevel) gtk_window_set_keep_above(window, TRUE);
  if (d.collection_behaviour & kCanJoinAllSpaces) gtk_window_stick(window);
  if (d.presentation_options & kDisableProcessSwitching) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if ((d.collection_behaviour & kFullScreenPrimary) || (d.presentation_options & (kHideDock | kHideMenuBar))) {
    gtk_window_set_decorated(window, FALSE);
    gtk_window_fullscreen(window);
  }
}

// A window manager (or a stray key binding) may take the window out of full screen
// or from the top; the lockdown puts it straight back.
gboolean on_state_changed(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN && !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
    gtk_window_fullscreen(window);
  if (event->changed_mask & GDK_WINDOW_STATE_ABOVE && !(event->new_window_state & GDK_WINDOW_STATE_ABOVE))
    gtk_window_set_keep_above(window, TRUE);
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED && event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)
    gtk_window_deiconify(window);
  return FALSE;
}

}  // namespace

LockdownDescription main_window_lockdown() {
  return {config::kActivationPolicyRegular, config::kLockdownWindowLevel, config::kMainCollectionBehaviour,
          config::kPresentationOptions};
}

LockdownDescription popup_lockdown() {
  return {config::kActivationPolicyRegular, config::kLockdownWindowLevel, config::kPopupCollectionBehaviour, 0};
}

std::string lock_main_window(GtkWindow* window) {
  if (!window) return "no window labelled main";
  gtk_widget_realize(GTK_WIDGET(window));
  if (!gtk_widget_get_window(GTK_WIDGET(window))) return "view to be installed in window";
  apply(window, main_window_lockdown());
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state_changed), nullptr);
  return {};
}

void raise_popup(GtkWindow* popup, GtkWindow* main_window) {
  // Transient for the main window, so the window manager stacks it above the
  // full-screen main window, which is itself kept above everything else.
  if (main_window) gtk_window_set_transient_for(popup, main_window);
  apply(popup, popup_lockdown());
}

}  // namespace tavlio::shell
