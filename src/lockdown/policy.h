#pragma once
// The lockdown policy: what must hold for the whole life of the process, written once
// and free of any window system. A back end (X11 today) reports what it sees of the
// program's windows and the display as a Snapshot; the policy answers with the
// requests that put every measure back. Nothing here ever unlocks.
//
// What must hold:
//  - the main window covers the display: mapped, not minimised, full screen, kept
//    above, never below, on every desktop, out of the task switcher;
//  - every other monitor shows a cover window under the same measures;
//  - popups stay mapped, above, on every desktop;
//  - the window the student works in is the active one (or a dialog of the program's),
//    and the topmost window is the program's own;
//  - the keyboard and pointer are grabbed for the window the student works in, so
//    the window manager's bindings (switching, window menu, close, desktops) never fire.
#include <vector>

namespace tavlio::lockdown {

// The platform-neutral description of a locked window: activation policy, window
// level, collection behaviour and presentation options.
struct Description {
  int activation_policy;
  int window_level;
  int collection_behaviour;
  int presentation_options;
};

// What a description means for a window, whatever the window system.
struct Measures {
  bool above = false;         // level above normal windows
  bool all_desktops = false;  // joins every desktop/space
  bool full_screen = false;   // covers its monitor, no decorations
  bool skip_taskbar = false;  // not in the task switcher, taskbar or pager
};
Measures measures_for(const Description& description);

Description main_window_description();
Description popup_description();
Description cover_description();

enum class Role { Main, Popup, Cover };

using WindowId = int;
inline constexpr WindowId kNoWindow = -1;
inline constexpr WindowId kOwnDialog = -2;  // a window of the program's own that is not locked

// What the back end saw of one of the program's locked windows.
struct WindowState {
  WindowId id = kNoWindow;
  Role role = Role::Main;
  bool mapped = true;
  bool minimised = false;
  bool full_screen = true;
  bool above = true;
  bool below = false;
  bool all_desktops = true;
  bool skip_taskbar = true;
};

struct Snapshot {
  std::vector<WindowState> windows;    // the locked windows, main first
  WindowId active_window = kNoWindow;  // the active window: a locked one, kOwnDialog, or another client's
  bool own_window_on_top = true;       // no other client's window is stacked above ours
  int monitors = 1;                    // monitors the display reports
  WindowId grab_window = kNoWindow;    // where the program's input grab is, if anywhere
  bool own_menu_grab = false;          // a menu of the program's own holds the input for now
};

enum class Action {
  Show,  // map and present again
  Unminimise,
  FullScreen,
  KeepAbove,
  ClearBelow,
  AllDesktops,
  SkipTaskbar,
  Raise,      // to the top of the stack
  Focus,      // activate, and give the keyboard focus to its content
  Grab,       // keyboard and pointer
  SetCovers,  // make the number of cover windows `count`
};

struct Request {
  Action action;
  WindowId window = kNoWindow;
  int count = 0;

  bool operator==(const Request&) const = default;
};

class Policy {
 public:
  // The window the student works in now: a popup just shown, or a window clicked.
  void attend(WindowId window) { attended_ = window; }
  WindowId attended() const { return attended_; }

  // The requests that restore every measure, in the order to carry them out.
  std::vector<Request> check(const Snapshot& snapshot);

 private:
  WindowId input_window(const Snapshot& snapshot) const;

  WindowId attended_ = kNoWindow;
};

}  // namespace tavlio::lockdown
