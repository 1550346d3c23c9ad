#include "lockdown/policy.h"

#include <algorithm>

#include "config.h"

namespace tavlio::lockdown {
namespace {

// Flags of the platform-neutral description.
constexpr int kFloatingLevel = 3;
constexpr int kCanJoinAllSpaces = 1;
constexpr int kFullScreenPrimary = 128;
constexpr int kHideDock = 2;
constexpr int kHideMenuBar = 8;
constexpr int kDisableProcessSwitching = 32;

const WindowState* find(const Snapshot& snapshot, WindowId id) {
  for (const WindowState& w : snapshot.windows)
    if (w.id == id) return &w;
  return nullptr;
}

WindowId main_window(const Snapshot& snapshot) {
  for (const WindowState& w : snapshot.windows)
    if (w.role == Role::Main) return w.id;
  return kNoWindow;
}

const WindowState* main_state(const Snapshot& snapshot) { return find(snapshot, main_window(snapshot)); }

std::vector<Rect> cover_areas(const Snapshot& snapshot) {
  std::vector<Rect> out;
  for (const WindowState& w : snapshot.windows)
    if (w.role == Role::Cover) out.push_back(w.area);
  return out;
}

Rect intersection(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

Measures measures_of(Role role) {
  switch (role) {
    case Role::Main: return measures_for(main_window_description());
    case Role::Popup: return measures_for(popup_description());
    case Role::Cover: return measures_for(cover_description());
  }
  return {};
}

}  // namespace

Measures measures_for(const Description& d) {
  Measures m;
  m.above = d.window_level >= kFloatingLevel;
  m.all_desktops = (d.collection_behaviour & kCanJoinAllSpaces) != 0;
  m.full_screen = (d.collection_behaviour & kFullScreenPrimary) || (d.presentation_options & (kHideDock | kHideMenuBar));
  m.skip_taskbar = (d.presentation_options & kDisableProcessSwitching) != 0;
  return m;
}

Description main_window_description() {
  return {config::kActivationPolicyRegular, config::kLockdownWindowLevel, config::kMainCollectionBehaviour,
          config::kPresentationOptions};
}

Description popup_description() {
  return {config::kActivationPolicyRegular, config::kLockdownWindowLevel, config::kPopupCollectionBehaviour, 0};
}

// A cover hides what another monitor would show: held exactly like the main window.
Description cover_description() { return main_window_description(); }

std::vector<Rect> uncovered(const Rect& root, const Rect& shown) {
  const Rect in = intersection(root, shown);
  if (in.empty()) return {root};
  std::vector<Rect> bands = {
      {root.x, root.y, root.width, in.y - root.y},                                        // above
      {root.x, in.y + in.height, root.width, root.y + root.height - (in.y + in.height)},  // below
      {root.x, in.y, in.x - root.x, in.height},                                           // left
      {in.x + in.width, in.y, root.x + root.width - (in.x + in.width), in.height},        // right
  };
  std::erase_if(bands, [](const Rect& r) { return r.empty(); });
  return bands;
}

WindowId Policy::input_window(const Snapshot& snapshot) const {
  const WindowState* attended = find(snapshot, attended_);
  if (attended && attended->role != Role::Cover) return attended->id;
  return main_window(snapshot);
}

std::vector<Request> Policy::check(const Snapshot& snapshot) {
  std::vector<Request> out;
  const WindowId input = input_window(snapshot);
  bool input_came_back = false;

  for (const WindowState& w : snapshot.windows) {
    const Measures m = measures_of(w.role);
    // The X server drops an input grab when its window stops being viewable.
    bool was_away = false;
    if (!w.mapped) {
      out.push_back({Action::Show, w.id});
      was_away = true;
    }
    if (w.minimised) {
      out.push_back({Action::Unminimise, w.id});
      was_away = true;
    }
    if (m.all_desktops && !w.all_desktops) {
      out.push_back({Action::AllDesktops, w.id});
      was_away = true;
    }
    if (m.full_screen && !w.full_screen) out.push_back({Action::FullScreen, w.id});
    if (w.below) out.push_back({Action::ClearBelow, w.id});
    if (m.above && (!w.above || w.below)) out.push_back({Action::KeepAbove, w.id});
    if (m.skip_taskbar && !w.skip_taskbar) out.push_back({Action::SkipTaskbar, w.id});
    if (was_away && (w.id == input || w.role == Role::Main)) input_came_back = true;
  }

  const std::vector<Rect> covers = covers_needed(snapshot);
  if (covers != cover_areas(snapshot)) {
    out.push_back({Action::SetCovers, kNoWindow, covers});
  } else {
    settled_monitors_ = snapshot.monitors;
    monitors_known_ = true;
  }
  // A window manager that sees several monitors puts a full-screen window on one of
  // them; asking for all of them once per layout is all a well-behaved one needs.
  const WindowState* main_now = main_state(snapshot);
  if (main_now && main_now->mapped && main_now->full_screen && snapshot.monitors.size() > 1 && !main_now->area.empty() &&
      main_now->area != snapshot.root && spanned_monitors_ != snapshot.monitors) {
    spanned_monitors_ = snapshot.monitors;
    out.push_back({Action::FullScreenAll, main_now->id});
  }
  if (snapshot.foreign_above) out.push_back({Action::LowerForeign});

  if (input == kNoWindow) return out;
  const WindowId main = main_window(snapshot);
  if (!snapshot.own_window_on_top || input_came_back) {
    // Popups sit on the main window; raising the main window first keeps them there.
    if (main != kNoWindow && main != input) out.push_back({Action::Raise, main});
    out.push_back({Action::Raise, input});
  }
  const bool input_active = snapshot.active_window == input || snapshot.active_window == kOwnDialog;
  if (!input_active || input_came_back) out.push_back({Action::Focus, input});
  if (snapshot.own_menu_grab) return out;
  // Keyboard first: it is what the window manager's bindings and other programs want.
  if (snapshot.grab_window != input || input_came_back) out.push_back({Action::GrabKeyboard, input});
  if (snapshot.pointer_grab_window != input || input_came_back) out.push_back({Action::GrabPointer, input});
  return out;
}

// Covers go where the main window is not, once it stands full screen somewhere; while
// it is on its way back (unmapped, not full screen) the covers stay as they are, so a
// passing change does not make and destroy windows.
std::vector<Rect> Policy::covers_needed(const Snapshot& snapshot) const {
  const WindowState* main = main_state(snapshot);
  if (!main || !main->mapped || !main->full_screen || main->area.empty() || snapshot.root.empty()) return cover_areas(snapshot);
  return uncovered(snapshot.root, main->area);
}

std::vector<Fault> Policy::faults(const Snapshot& snapshot) const {
  std::vector<Fault> out;
  const WindowId input = input_window(snapshot);
  const WindowState* main = main_state(snapshot);
  if (input != kNoWindow && !snapshot.own_menu_grab) {
    if (snapshot.grab_window != input) out.push_back({"grab_lost", "keyboard"});
    if (snapshot.pointer_grab_window != input) out.push_back({"grab_lost", "pointer"});
  }
  if (main) {
    if (!main->mapped || main->minimised || !main->all_desktops) out.push_back({"unmapped", ""});
    if (!main->full_screen) out.push_back({"resized", ""});
    // Full screen, but not where the screen or one of its monitors is.
    bool in_place = main->area.empty() || main->area == snapshot.root || snapshot.monitors.empty();
    for (const Rect& m : snapshot.monitors) in_place = in_place || (main->area.x == m.x && main->area.y == m.y);
    if (main->mapped && main->full_screen && !in_place) out.push_back({"moved", ""});
  }
  if (!snapshot.own_window_on_top) out.push_back({"covered", ""});
  if (input != kNoWindow && snapshot.active_window != input && snapshot.active_window != kOwnDialog)
    out.push_back({"focus_taken", ""});
  if (snapshot.foreign_above) out.push_back({"foreign_window", ""});
  if (monitors_known_ && snapshot.monitors != settled_monitors_) out.push_back({"monitors_changed", ""});
  return out;
}

}  // namespace tavlio::lockdown
