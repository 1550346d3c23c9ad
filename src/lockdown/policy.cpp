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

  const int covers_needed = std::max(0, snapshot.monitors - 1);
  const auto covers =
      std::count_if(snapshot.windows.begin(), snapshot.windows.end(), [](const WindowState& w) { return w.role == Role::Cover; });
  if (covers != covers_needed) out.push_back({Action::SetCovers, kNoWindow, covers_needed});

  if (input == kNoWindow) return out;
  const WindowId main = main_window(snapshot);
  if (!snapshot.own_window_on_top || input_came_back) {
    // Popups sit on the main window; raising the main window first keeps them there.
    if (main != kNoWindow && main != input) out.push_back({Action::Raise, main});
    out.push_back({Action::Raise, input});
  }
  const bool input_active = snapshot.active_window == input || snapshot.active_window == kOwnDialog;
  if (!input_active || input_came_back) out.push_back({Action::Focus, input});
  if (!snapshot.own_menu_grab && (snapshot.grab_window != input || input_came_back)) out.push_back({Action::Grab, input});
  return out;
}

}  // namespace tavlio::lockdown
