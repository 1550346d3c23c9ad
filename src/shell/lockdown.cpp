#include "shell/lockdown.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "lockdown/incidents.h"
#include "lockdown/policy.h"
#include "shell/app.h"

namespace tavlio::shell {
namespace {

using lockdown::Action;
using lockdown::Rect;
using lockdown::Request;
using lockdown::Role;
using lockdown::WindowId;

constexpr guint kPollMs = 100;   // catches what no event reports
constexpr guint kSettleMs = 10;  // lets a burst of events settle into one check
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
constexpr const char* kCannotLockHere = "the screen can only be held on X11, not under Wayland";
constexpr guint kSyntheticMinuteMs = 60 * 1000;
constexpr long long kNoticeAfterMs = 250;  // a fault put right at once is no reason to alarm the student

long long monotonic_ms() { return g_get_monotonic_time() / 1000; }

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

struct WindowFacts {
  bool viewable = false;
  bool override_redirect = false;
  Rect area;
};

WindowFacts facts_of(Window window) {
  WindowFacts f;
  XWindowAttributes a;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  Status ok = XGetWindowAttributes(xdisplay(), window, &a);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (!ok) return f;
  f.viewable = a.map_state == IsViewable;
  f.override_redirect = a.override_redirect;
  f.area = {a.x, a.y, a.width, a.height};
  return f;
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The root window's children from bottom to top.
std::vector<Window> root_children() {
  std::vector<Window> out;
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  if (XQueryTree(xdisplay(), DefaultRootWindow(xdisplay()), &root_return, &parent, &children, &count))
    out.assign(children, children + count);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (children) XFree(children);
  return out;
}

// The child of the root that holds `window`: the window manager's frame, or the window itself.
Window top_level_of(Window window) {
  Window root = DefaultRootWindow(xdisplay());
  for (int depth = 0; window != None && depth < 16; ++depth) {
    Window root_return, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    Status ok = XQueryTree(xdisplay(), window, &root_return, &parent, &children, &count);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (children) XFree(children);
    if (!ok) return None;
    if (parent == root) return window;
    window = parent;
  }
  return None;
}

Rect root_area() {
  Display* d = xdisplay();
  return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// The monitors as RandR 1.5 lists them, splits made with --setmonitor included
// (GDK 3 counts only monitors backed by outputs); the root when there are none.
std::vector<Rect> randr_monitors() {
  std::vector<Rect> out;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(xdisplay(), DefaultRootWindow(xdisplay()), True, &count);
  for (int i = 0; monitors && i < count; ++i)
    out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
  if (monitors) XRRFreeMonitors(monitors);
  std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  if (out.empty()) out.push_back(root_area());
  return out;
}

std::string class_name_of(Window window) {
  XClassHint hint{nullptr, nullptr};
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  Status ok = XGetClassHint(xdisplay(), window, &hint);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  std::string name = ok && hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

std::string virtualisation() {
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {"systemd-detect-virt", nullptr};
  std::string what = "none";
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr,
                   &status, nullptr) &&
      out) {
    std::string text = g_strstrip(out);
    if (!text.empty()) what = text;
  }
  g_free(out);
  return what;
}

json rect_json(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

json incident_json(const lockdown::Incident& i) {
  json entry = {{"kind", i.kind}, {"ms", i.ms}};
  if (i.open) entry["open"] = true;
  if (!i.device.empty()) entry["device"] = i.device;
  return entry;
}

struct Locked {
  GtkWindow* window;
  Role role;
};

class X11Lockdown {
 public:
  WindowId add(GtkWindow* window, Role role) {
    WindowId id = next_id_++;
    windows_[id] = {window, role};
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
    // Substructure: windows of other clients that bypass the window manager map and
    // move without any property changing.
    XSelectInput(xdisplay(), root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
    int error_base = 0;
    if (XRRQueryExtension(xdisplay(), &randr_event_base_, &error_base))
      XRRSelectInput(xdisplay(), root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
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

  // ---- the session: refusals and incidents are recorded from "Start" to the delivery ----

  void report_to(std::function<void(const json&)> report) { report_ = std::move(report); }
  bool session_running() const { return running_; }

  // A page loaded later (the first load, or WebDriver's) learns whether the lock holds.
  void tell_notice_again() { report({{"notice", notice_shown_}}); }

  json begin_session(bool resumed) {
    check();
    if (!grabs_wanted()) return {{"keyboardHeld", false}, {"environment", environment()}};
    if (keyboard_window_ == lockdown::kNoWindow || !keyboard_held()) return {{"keyboardHeld", true}};
    running_ = true;
    if (!resumed) {
      tracker_.forget();
      synthetic_first_seen_ = false;
      synthetic_count_ = 0;
    }
    return {{"keyboardHeld", false}, {"environment", environment()}};
  }

  json end_session() {
    json open = json::array();
    for (const auto& i : tracker_.still_open(monotonic_ms())) open.push_back(incident_json(i));
    json out = {{"open", open}, {"syntheticKeys", synthetic_count_}};
    synthetic_count_ = 0;
    running_ = false;
    return out;
  }

  void refuse_close() {
    if (running_) report({{"incident", incident_json({"close_refused", "", 0})}});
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
      if (gdk && w.mapped) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        w.area = {frame.x, frame.y, frame.width, frame.height};
      }
      // Covers bypass the window manager: they stand where they were put, above the rest.
      // A window on another desktop or minimised is unmapped but still managed.
      if (managed && xid != None && locked.role != Role::Cover) {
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
    s.root = root_area();
    s.monitors = randr_monitors();
    s.own_menu_grab = own_menu_open();
    s.grab_window = keyboard_held() ? keyboard_window_ : lockdown::kNoWindow;
    s.pointer_grab_window = pointer_held() ? pointer_window_ : lockdown::kNoWindow;
    find_foreign_windows();
    s.foreign_above = !foreign_.empty();
    return s;
  }

  // Windows of other clients that bypass the window manager (override-redirect) and
  // stand above the main window or a cover, on the screen. Managed windows above
  // ours are the window manager's business and show in the stacking list.
  void find_foreign_windows() {
    foreign_.clear();
    std::set<Window> own;
    for (auto& [id, locked] : windows_) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(locked.window));
      if (gdk) own.insert(top_level_of(GDK_WINDOW_XID(gdk)));
    }
    const Rect root = root_area();
    bool above_ours = false;
    for (Window child : root_children()) {
      if (own.count(child)) {
        above_ours = true;
        continue;
      }
      if (!above_ours || is_own(child)) continue;
      WindowFacts f = facts_of(child);
      if (f.viewable && f.override_redirect && overlaps(f.area, root)) foreign_.push_back(child);
    }
  }

  // The class names of other clients' top-level windows, never their titles.
  json other_windows() {
    std::set<std::string> names;
    std::vector<Window> candidates;
    for (unsigned long w : read_list(DefaultRootWindow(xdisplay()), "_NET_CLIENT_LIST", XA_WINDOW)) candidates.push_back(w);
    for (Window child : root_children()) {
      WindowFacts f = facts_of(child);
      if (f.override_redirect && f.viewable) candidates.push_back(child);
    }
    for (Window w : candidates) {
      if (is_own(w)) continue;
      std::string name = class_name_of(w);
      if (!name.empty()) names.insert(name);
    }
    return json(std::vector<std::string>(names.begin(), names.end()));
  }

  json environment() {
    json monitors = json::array();
    for (const Rect& r : randr_monitors()) monitors.push_back(rect_json(r));
    return {{"monitors", monitors}, {"virtualised", virtualisation()}, {"otherWindows", other_windows()}};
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

  bool keyboard_held() {
    if (keyboard_window_ == lockdown::kNoWindow) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_keyboard(seat));
  }

  bool pointer_held() {
    if (pointer_window_ == lockdown::kNoWindow) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_pointer(seat));
  }

  // ---- what the policy asks ----

  void check() {
    settle_pending_ = 0;
    const lockdown::Snapshot s = snapshot();
    follow_incidents(policy_.faults(s));
    for (const Request& r : policy_.check(s)) carry_out(r);
  }

  // The page hears of every incident that ended, and shows its notice while one lasts.
  void follow_incidents(const std::vector<lockdown::Fault>& faults) {
    const long long now = monotonic_ms();
    for (const auto& ended : tracker_.update(faults, now))
      if (running_) report({{"incident", incident_json(ended)}});
    bool notice = false;
    for (const auto& open : tracker_.still_open(now)) notice = notice || open.ms >= kNoticeAfterMs;
    if (notice != notice_shown_) {
      notice_shown_ = notice;
      report({{"notice", notice}});
    }
  }

  void report(const json& detail) {
    if (report_) report_(detail);
  }

  // Keys from the XTEST device (another program typing, or an on-screen keyboard):
  // they still work; the first is reported at once, then a count per minute.
  void count_synthetic_key() {
    if (!running_) return;
    if (!synthetic_first_seen_) {
      synthetic_first_seen_ = true;
      report({{"synthetic", {{"keys", 1}, {"first", true}}}});
      if (synthetic_timer_) return;
      synthetic_timer_ = g_timeout_add(
          kSyntheticMinuteMs,
          +[](gpointer self) -> gboolean {
            static_cast<X11Lockdown*>(self)->report_synthetic_minute();
            return G_SOURCE_CONTINUE;
          },
          this);
      return;
    }
    ++synthetic_count_;
  }

  void report_synthetic_minute() {
    if (!running_ || synthetic_count_ == 0) return;
    report({{"synthetic", {{"keys", synthetic_count_}, {"first", false}}}});
    synthetic_count_ = 0;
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
    if (r.action == Action::SetCovers) return set_covers(r.areas);
    if (r.action == Action::LowerForeign) return lower_foreign();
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
      case Action::GrabKeyboard: grab(r.window, gdk, GDK_SEAT_CAPABILITY_KEYBOARD); break;
      case Action::GrabPointer: grab(r.window, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING); break;
      case Action::FullScreenAll:
        if (gdk) gdk_window_set_fullscreen_mode(gdk, GDK_FULLSCREEN_ON_ALL_MONITORS);
        gtk_window_fullscreen(window);
        break;
      case Action::SetCovers:
      case Action::LowerForeign: break;
    }
  }

  // X lets any client restack any window: another client's override-redirect window
  // goes below the exam, and the covers go back on top.
  void lower_foreign() {
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    for (Window w : foreign_) XLowerWindow(xdisplay(), w);
    for (auto& [id, locked] : windows_) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(locked.window));
      if (locked.role == Role::Cover && gdk) XRaiseWindow(xdisplay(), GDK_WINDOW_XID(gdk));
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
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
    if (locked.role != Role::Cover) gtk_window_fullscreen(locked.window);
  }

  void focus(GtkWindow* window) {
    gtk_window_present(window);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child) gtk_widget_grab_focus(child);
  }

  static bool grabs_wanted() {
#ifdef TAVLIO_AUTOMATION
    // Test builds only: the typing benchmark's figure without the grab, for comparison.
    if (g_getenv("TAVLIO_BENCH_NO_GRAB")) return false;
#endif
    return true;
  }

  // Keyboard and pointer each on its own: another client holding the pointer must not
  // keep the keyboard from us, or the window manager's Alt+F4 would reach it.
  void grab(WindowId id, GdkWindow* gdk, GdkSeatCapabilities device) {
    if (!gdk || !gdk_window_is_viewable(gdk)) return;  // the next check tries again
    if (!grabs_wanted()) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkGrabStatus status = gdk_seat_grab(seat, gdk, device, TRUE, nullptr, nullptr, nullptr, nullptr);
    WindowId& held = device == GDK_SEAT_CAPABILITY_KEYBOARD ? keyboard_window_ : pointer_window_;
    held = status == GDK_GRAB_SUCCESS ? id : lockdown::kNoWindow;
  }

  // Covers hide every part of the screen the main window does not: another monitor,
  // or the half of a split one the window manager kept it off. They bypass the window
  // manager, so they stand exactly where they are put.
  void set_covers(const std::vector<Rect>& areas) {
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.role == Role::Cover) {
        GtkWindow* cover = it->second.window;
        it = windows_.erase(it);
        gtk_widget_destroy(GTK_WIDGET(cover));
      } else {
        ++it;
      }
    }
    for (const Rect& area : areas) {
      GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
      gtk_window_set_title(GTK_WINDOW(cover), "Tavlio");
      gtk_widget_set_name(cover, "cover");
      gtk_widget_override_background_color(cover, GTK_STATE_FLAG_NORMAL, &kCoverColour);
      gtk_window_move(GTK_WINDOW(cover), area.x, area.y);
      gtk_window_set_default_size(GTK_WINDOW(cover), area.width, area.height);
      gtk_widget_set_size_request(cover, area.width, area.height);
      gtk_widget_realize(cover);
      add(GTK_WINDOW(cover), Role::Cover);
      gtk_widget_show(cover);
    }
  }

  // ---- events ----

  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Lockdown*>(data);
    const int type = static_cast<XEvent*>(xevent)->type;
    if (self->randr_event_base_ && type >= self->randr_event_base_ && type < self->randr_event_base_ + RRNumberEvents)
      self->check_soon();
    switch (type) {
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
    if (event->type == GDK_KEY_PRESS && is_synthetic(event)) self->count_synthetic_key();
    if (event->type == GDK_GRAB_BROKEN) self->check_soon();
    gtk_main_do_event(event);
  }

  // XInput2 names the physical (slave) device of each key: the XTEST one is synthetic.
  static bool is_synthetic(GdkEvent* event) {
    GdkDevice* source = gdk_event_get_source_device(event);
    const char* name = source ? gdk_device_get_name(source) : nullptr;
    return name && std::strstr(name, "XTEST");
  }

  static void on_destroy(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<X11Lockdown*>(data);
    WindowId id = id_of(widget);
    if (self->windows_.erase(id)) {
      if (self->keyboard_window_ == id) self->keyboard_window_ = lockdown::kNoWindow;
      if (self->pointer_window_ == id) self->pointer_window_ = lockdown::kNoWindow;
    }
    self->check_soon();
  }

  static constexpr GdkRGBA kCoverColour{0.95, 0.95, 0.95, 1.0};

  lockdown::Policy policy_;
  std::map<WindowId, Locked> windows_;
  WindowId next_id_ = 0;
  WindowId keyboard_window_ = lockdown::kNoWindow;
  WindowId pointer_window_ = lockdown::kNoWindow;
  guint settle_pending_ = 0;
  int randr_event_base_ = 0;
  std::vector<Window> foreign_;  // other clients' override-redirect windows above ours, at the last check

  std::function<void(const json&)> report_;
  lockdown::IncidentTracker tracker_;
  bool running_ = false;
  bool notice_shown_ = false;
  bool synthetic_first_seen_ = false;
  guint synthetic_timer_ = 0;  // the minute's count, once there was a first synthetic key
  int synthetic_count_ = 0;    // synthetic keys since the last report
};

X11Lockdown* g_lockdown = nullptr;  // one per process, never released

// The page owns the edit log: it hears of the lock as a `tavlio-lock` event.
void tell_page(WebKitWebView* view, const json& detail) {
  std::string script = "window.dispatchEvent(new CustomEvent('tavlio-lock', { detail: " + detail.dump() + " }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// An X display served by a Wayland compositor: the grab does not hold against the
// compositor's own shortcuts, so the screen cannot be held there.
const char* lock_cannot_hold() {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(xdisplay(), DefaultRootWindow(xdisplay()));
  bool xwayland = false;
  for (int i = 0; resources && i < resources->noutput && !xwayland; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(xdisplay(), resources, resources->outputs[i]);
    xwayland = output && output->name && g_str_has_prefix(output->name, "XWAYLAND");
    if (output) XRRFreeOutputInfo(output);
  }
  if (resources) XRRFreeScreenResources(resources);
  // Older Xwayland has no extension of its own; a live Wayland socket beside the X display tells the rest.
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!xwayland && wayland && *wayland) {
    std::string socket = wayland[0] == '/' ? wayland : std::string(runtime ? runtime : "") + "/" + wayland;
    xwayland = g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
  }
  return xwayland ? kCannotLockHere : nullptr;
}

}  // namespace

std::string lock_main_window(App& app) {
  if (!app.main_window) return "no window labelled main";
  gtk_widget_realize(GTK_WIDGET(app.main_window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(app.main_window));
  if (!gdk) return "view to be installed in window";
  if (!GDK_IS_X11_WINDOW(gdk)) return kCannotLockHere;
  if (const char* reason = lock_cannot_hold(); reason) return reason;
  g_lockdown = new X11Lockdown();
  WindowId id = g_lockdown->add(app.main_window, Role::Main);
  g_lockdown->attend(id);
  if (app.main_view) {
    g_lockdown->report_to([view = app.main_view](const json& detail) { tell_page(view, detail); });
    g_signal_connect(app.main_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED && g_lockdown) g_lockdown->tell_notice_again();
                     }),
                     nullptr);
  }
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

json begin_lock_session(bool resumed) { return g_lockdown ? g_lockdown->begin_session(resumed) : json{{"keyboardHeld", false}}; }

json end_lock_session() { return g_lockdown ? g_lockdown->end_session() : json{{"open", json::array()}, {"syntheticKeys", 0}}; }

bool refuse_close_request() {
  if (!g_lockdown || !g_lockdown->session_running()) return false;
  g_lockdown->refuse_close();
  return true;
}

}  // namespace tavlio::shell
