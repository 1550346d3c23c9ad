#include "shell/lockdown.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "lockdown/policy.h"
#include "shell/app.h"

namespace tavlio::shell {
namespace {

using lockdown::Action;
using lockdown::Request;
using lockdown::Role;
using lockdown::WindowId;

constexpr guint kPollMs = 100;   // catches what no event reports
constexpr guint kSettleMs = 10;  // lets a burst of events settle into one check
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

// ---- reading X11 properties ----

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
Atom atom(const char* name) { return gdk_x11_get_xatom_by_name(name); }

std::vector<unsigned long> read_list(Window window, const char* property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual_type;
  int format;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  int status = XGetWindowProperty(xdisplay(), window, atom(property), 0, 4096, False, type, &actual_type, &format, &count,
                                  &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (status == Success && data && format == 32) {
    // Xlib hands 32-bit items over as longs, sign-extended on 64-bit machines.
    auto* values = reinterpret_cast<long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<unsigned long>(values[i]) & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  return out;
}

bool has_window_manager() { return !read_list(DefaultRootWindow(xdisplay()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

bool is_viewable(Window window) {
  XWindowAttributes attributes;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  Status ok = XGetWindowAttributes(xdisplay(), window, &attributes);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  return ok && attributes.map_state == IsViewable;
}

struct Locked {
  GtkWindow* window;
  Role role;
  int monitor = 0;  // covers: the monitor they hide
};

class X11Lockdown {
 public:
  WindowId add(GtkWindow* window, Role role, int monitor = 0) {
    WindowId id = next_id_++;
    windows_[id] = {window, role, monitor};
    g_object_set_data(G_OBJECT(window), "tavlio-lockdown-id", GINT_TO_POINTER(id + 1));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    // Tab past the page's last field (or Alt+Tab, which now reaches the page) would
    // move GTK's focus out of the only widget, and typing would go nowhere.
    g_signal_connect(
        window, "move-focus",
        G_CALLBACK(+[](GtkWindow* w, GtkDirectionType, gpointer) { g_signal_stop_emission_by_name(w, "move-focus"); }), nullptr);
    apply_measures(id);
    return id;
  }

  void attend(WindowId id) {
    policy_.attend(id);
    check_soon();
  }

  void start() {
    Window root = DefaultRootWindow(xdisplay());
    XWindowAttributes attributes;
    XGetWindowAttributes(xdisplay(), root, &attributes);
    XSelectInput(xdisplay(), root, attributes.your_event_mask | PropertyChangeMask);
    gdk_window_add_filter(nullptr, on_x_event, this);
    gdk_event_handler_set(on_gdk_event, this, nullptr);
    GdkScreen* screen = gdk_screen_get_default();
    g_signal_connect_swapped(screen, "monitors-changed", G_CALLBACK(+[](X11Lockdown* self) { self->check_soon(); }), this);
    g_timeout_add(
        kPollMs,
        +[](gpointer self) -> gboolean {
          static_cast<X11Lockdown*>(self)->check();
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  static WindowId id_of(GtkWidget* widget) {
    if (!widget) return lockdown::kNoWindow;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(top), "tavlio-lockdown-id")) - 1;
  }

 private:
  // ---- what the policy sees ----

  lockdown::Snapshot snapshot() {
    lockdown::Snapshot s;
    const bool managed = has_window_manager();
    for (auto& [id, locked] : windows_) {
      lockdown::WindowState w;
      w.id = id;
      w.role = locked.role;
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(locked.window));
      Window xid = gdk ? GDK_WINDOW_XID(gdk) : None;
      w.mapped = xid != None && is_viewable(xid);
      // A window on another desktop or minimised is unmapped but still managed.
      if (managed && xid != None) {
        auto states = read_list(xid, "_NET_WM_STATE", XA_ATOM);
        auto has = [&](const char* name) {
          for (unsigned long state : states)
            if (state == atom(name)) return true;
          return false;
        };
        w.minimised = has("_NET_WM_STATE_HIDDEN");
        w.below = has("_NET_WM_STATE_BELOW");
        w.full_screen = has("_NET_WM_STATE_FULLSCREEN");
        w.above = has("_NET_WM_STATE_ABOVE");
        w.skip_taskbar = has("_NET_WM_STATE_SKIP_TASKBAR");
        auto desktop = read_list(xid, "_NET_WM_DESKTOP", XA_CARDINAL);
        w.all_desktops = desktop.empty() || desktop[0] == kAllDesktops;
      }
      s.windows.push_back(w);
    }
    // The main window first: the policy reads it as the owner of the others.
    std::stable_partition(s.windows.begin(), s.windows.end(),
                          [](const lockdown::WindowState& w) { return w.role == Role::Main; });
    // Without a window manager nothing activates windows: nothing to restore.
    s.active_window = lockdown::kOwnDialog;
    if (managed) {
      s.active_window = locked_or_own(active_window());
      s.own_window_on_top = own_window_on_top();
    }
    s.monitors = gdk_display_get_n_monitors(gdk_display_get_default());
    s.own_menu_grab = own_menu_open();
    s.grab_window = grab_held() ? grab_window_ : lockdown::kNoWindow;
    return s;
  }

  Window active_window() {
    auto active = read_list(DefaultRootWindow(xdisplay()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? None : active[0];
  }

  WindowId locked_or_own(Window xid) {
    for (auto& [id, locked] : windows_) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(locked.window));
      if (gdk && GDK_WINDOW_XID(gdk) == xid) return id;
    }
    return is_own(xid) ? lockdown::kOwnDialog : lockdown::kNoWindow;
  }

  // Every toplevel of the process counts as its own: dialogs, popups, covers.
  bool is_own(Window xid) {
    if (xid == None) return false;
    GList* toplevels = gtk_window_list_toplevels();
    bool own = false;
    for (GList* l = toplevels; l && !own; l = l->next) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(l->data));
      own = gdk && GDK_WINDOW_XID(gdk) == xid;
    }
    g_list_free(toplevels);
    return own;
  }

  // Managed windows from bottom to top: nothing of another client may show above ours.
  bool own_window_on_top() {
    auto stack = read_list(DefaultRootWindow(xdisplay()), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (is_own(*it)) return true;
      if (is_viewable(*it)) return false;
    }
    return true;
  }

  // A menu of the program's own (a <select> list, a file chooser's menu) holds the
  // input while it is open; taking it back would close the menu under the student.
  bool own_menu_open() {
    GtkWidget* grabbing = gtk_grab_get_current();
    if (!grabbing) return false;
    GtkWidget* top = gtk_widget_get_toplevel(grabbing);
    return GTK_IS_WINDOW(top) && gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP;
  }

  bool grab_held() {
    if (grab_window_ == lockdown::kNoWindow) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_keyboard(seat));
  }

  // ---- what the policy asks ----

  void check() {
    settle_pending_ = 0;
    for (const Request& r : policy_.check(snapshot())) carry_out(r);
  }

  void check_soon() {
    if (settle_pending_) return;
    settle_pending_ = g_timeout_add(
        kSettleMs,
        +[](gpointer self) -> gboolean {
          static_cast<X11Lockdown*>(self)->check();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void carry_out(const Request& r) {
    if (r.action == Action::SetCovers) return set_covers(r.count);
    auto found = windows_.find(r.window);
    if (found == windows_.end()) return;
    GtkWindow* window = found->second.window;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    switch (r.action) {
      case Action::Show:
        gtk_widget_show(GTK_WIDGET(window));
        gtk_window_present(window);
        break;
      case Action::Unminimise: gtk_window_deiconify(window); break;
      case Action::FullScreen: full_screen(found->second); break;
      case Action::KeepAbove: gtk_window_set_keep_above(window, TRUE); break;
      case Action::ClearBelow: gtk_window_set_keep_below(window, FALSE); break;
      case Action::AllDesktops:
        // The window manager may not show STICKY at all: the desktop property is the truth.
        if (gdk) gdk_x11_window_move_to_desktop(gdk, kAllDesktops);
        gtk_window_stick(window);
        break;
      case Action::SkipTaskbar:
        // GTK skips the request when it believes the hint is already set.
        if (gdk) {
          gdk_window_set_skip_taskbar_hint(gdk, TRUE);
          gdk_window_set_skip_pager_hint(gdk, TRUE);
        }
        break;
      case Action::Raise:
        if (gdk) gdk_window_raise(gdk);
        gtk_window_present(window);
        break;
      case Action::Focus: focus(window); break;
      case Action::Grab: grab(r.window, gdk); break;
      case Action::SetCovers: break;
    }
  }

  void apply_measures(WindowId id) {
    const Locked& locked = windows_[id];
    GtkWindow* window = locked.window;
    lockdown::Measures m = lockdown::measures_for(locked.role == Role::Popup   ? lockdown::popup_description()
                                                  : locked.role == Role::Cover ? lockdown::cover_description()
                                                                               : lockdown::main_window_description());
    if (m.above) gtk_window_set_keep_above(window, TRUE);
    if (m.all_desktops) gtk_window_stick(window);
    if (m.skip_taskbar) {
      gtk_window_set_skip_taskbar_hint(window, TRUE);
      gtk_window_set_skip_pager_hint(window, TRUE);
    }
    if (m.full_screen) {
      gtk_window_set_decorated(window, FALSE);
      full_screen(locked);
    }
  }

  void full_screen(const Locked& locked) {
    if (locked.role != Role::Cover) return gtk_window_fullscreen(locked.window);
    // The window manager puts a window full screen on the monitor it stands on.
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), locked.monitor), &area);
    gtk_window_move(locked.window, area.x, area.y);
    gtk_window_fullscreen_on_monitor(locked.window, gdk_screen_get_default(), locked.monitor);
  }

  void focus(GtkWindow* window) {
    gtk_window_present(window);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child) gtk_widget_grab_focus(child);
  }

  void grab(WindowId id, GdkWindow* gdk) {
    if (!gdk || !gdk_window_is_viewable(gdk)) return;  // the next check tries again
#ifdef TAVLIO_AUTOMATION
    // Test builds only: the typing benchmark's figure without the grab, for comparison.
    if (g_getenv("TAVLIO_BENCH_NO_GRAB")) return;
#endif
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkGrabStatus status = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr);
    grab_window_ = status == GDK_GRAB_SUCCESS ? id : lockdown::kNoWindow;
  }

  // Covers hide every monitor but the primary one, where the main window is.
  void set_covers(int count) {
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.role == Role::Cover) {
        GtkWindow* cover = it->second.window;
        it = windows_.erase(it);
        gtk_widget_destroy(GTK_WIDGET(cover));
      } else {
        ++it;
      }
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int n = 0, made = 0; n < gdk_display_get_n_monitors(display) && made < count; ++n) {
      if (gdk_display_get_monitor(display, n) == primary || (!primary && n == 0)) continue;
      GtkWidget* cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(cover), "Tavlio");
      gtk_widget_set_name(cover, "cover");
      gtk_widget_override_background_color(cover, GTK_STATE_FLAG_NORMAL, &kCoverColour);
      gtk_window_set_accept_focus(GTK_WINDOW(cover), FALSE);
      gtk_window_set_focus_on_map(GTK_WINDOW(cover), FALSE);
      gtk_widget_realize(cover);
      add(GTK_WINDOW(cover), Role::Cover, n);
      gtk_widget_show(cover);
      ++made;
    }
  }

  // ---- events ----

  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Lockdown*>(data);
    switch (static_cast<XEvent*>(xevent)->type) {
      case PropertyNotify:
      case UnmapNotify:
      case MapNotify:
      case VisibilityNotify:
      case ConfigureNotify:
      case FocusOut: self->check_soon(); break;
      default: break;
    }
    return GDK_FILTER_CONTINUE;
  }

  // Every event passes here on its way to GTK: a click tells where the student works.
  static void on_gdk_event(GdkEvent* event, gpointer data) {
    auto* self = static_cast<X11Lockdown*>(data);
    if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS) {
      GtkWidget* widget = gtk_get_event_widget(event);
      WindowId id = id_of(widget);
      if (id != lockdown::kNoWindow && id != self->policy_.attended()) self->attend(id);
    }
    if (event->type == GDK_GRAB_BROKEN) self->check_soon();
    gtk_main_do_event(event);
  }

  static void on_destroy(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<X11Lockdown*>(data);
    WindowId id = id_of(widget);
    if (self->windows_.erase(id) && self->grab_window_ == id) self->grab_window_ = lockdown::kNoWindow;
    self->check_soon();
  }

  static constexpr GdkRGBA kCoverColour{0.95, 0.95, 0.95, 1.0};

  lockdown::Policy policy_;
  std::map<WindowId, Locked> windows_;
  WindowId next_id_ = 0;
  WindowId grab_window_ = lockdown::kNoWindow;
  guint settle_pending_ = 0;
};

X11Lockdown* g_lockdown = nullptr;  // one per process, never released

}  // namespace

std::string lock_main_window(App& app) {
  if (!app.main_window) return "no window labelled main";
  gtk_widget_realize(GTK_WIDGET(app.main_window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(app.main_window));
  if (!gdk) return "view to be installed in window";
  if (!GDK_IS_X11_WINDOW(gdk)) return "the screen can only be held on X11";
  g_lockdown = new X11Lockdown();
  WindowId id = g_lockdown->add(app.main_window, Role::Main);
  g_lockdown->attend(id);
  g_lockdown->start();
  return {};
}

void lock_popup(App& app, GtkWindow* popup) {
  // Transient for the main window, so the window manager stacks it above the
  // full-screen main window, which is itself kept above everything else.
  if (app.main_window) gtk_window_set_transient_for(popup, app.main_window);
  if (!g_lockdown) return;
  g_lockdown->attend(g_lockdown->add(popup, Role::Popup));
}

}  // namespace tavlio::shell

namespace tavlio::shell {

void attend_window(GtkWindow* window) {
  if (!g_lockdown) return;
  WindowId id = X11Lockdown::id_of(GTK_WIDGET(window));
  if (id != lockdown::kNoWindow) g_lockdown->attend(id);
}

}  // namespace tavlio::shell
