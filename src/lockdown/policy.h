#pragma once
// The lockdown policy: what must hold for the whole life of the process, written once
// and free of any window system. A back end (X11 today) reports what it sees of the
// program's windows and the display as a Snapshot; the policy answers with the
// requests that put every measure back. Nothing here ever unlocks.
//
// What must hold:
//  - the main window covers the display: mapped, not minimised, full screen, kept
//    above, never below, on every desktop, out of the task switcher;
//  - every pixel of the root window that the main window does not cover shows a
//    cover window (another monitor, or the part of a split monitor the window
//    manager kept the main window off);
//  - popups stay mapped, above, on every desktop;
//  - the window the student works in is the active one (or a dialog of the program's),
//    and the topmost window is the program's own;
//  - the keyboard and pointer are grabbed for the window the student works in, each
//    on its own (keyboard first), so the window manager's bindings (switching, window
//    menu, close, desktops) never fire, and losing the pointer never frees the keyboard;
//  - no window of another client that bypasses the window manager stays above the exam.
#include <string>
#include <utility>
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

// Something that does not hold: an incident kind and, for a lost grab, the device.
using Fault = std::pair<std::string, std::string>;

// A rectangle in root window coordinates.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

// What of `root` lies outside `shown`, as at most four bands (above, below, left, right).
std::vector<Rect> uncovered(const Rect& root, const Rect& shown);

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
  Rect area;  // where it stands on the screen; empty when unknown
};

struct Snapshot {
  std::vector<WindowState> windows;          // the locked windows, main first
  WindowId active_window = kNoWindow;        // the active window: a locked one, kOwnDialog, or another client's
  bool own_window_on_top = true;             // no other client's window is stacked above ours
  Rect root;                                 // the whole screen; empty when unknown
  std::vector<Rect> monitors;                // the monitors the display reports (RandR, splits included)
  WindowId grab_window = kNoWindow;          // where the program's keyboard grab is, if anywhere
  WindowId pointer_grab_window = kNoWindow;  // where its pointer grab is, if anywhere
  bool own_menu_grab = false;                // a menu of the program's own holds the input for now
  bool foreign_above = false;                // a window of another client bypassing the window manager is above ours
};

enum class Action {
  Show,  // map and present again
  Unminimise,
  FullScreen,
  KeepAbove,
  ClearBelow,
  AllDesktops,
  SkipTaskbar,
  Raise,  // to the top of the stack
  Focus,  // activate, and give the keyboard focus to its content
  GrabKeyboard,
  GrabPointer,
  SetCovers,      // cover exactly `areas`
  LowerForeign,   // push other clients' windows that bypass the window manager below ours
  FullScreenAll,  // ask for full screen across every monitor, once per layout
};

struct Request {
  Action action;
  WindowId window = kNoWindow;
  std::vector<Rect> areas = {};

  bool operator==(const Request&) const = default;
};

class Policy {
 public:
  // The window the student works in now: a popup just shown, or a window clicked.
  void attend(WindowId window) { attended_ = window; }
  WindowId attended() const { return attended_; }

  // The requests that restore every measure, in the order to carry them out.
  std::vector<Request> check(const Snapshot& snapshot);

  // What does not hold in this snapshot, as incident kinds (see lockdown/incidents.h);
  // empty when the lock holds. Read before `check` of the same snapshot.
  std::vector<Fault> faults(const Snapshot& snapshot) const;

 private:
  WindowId input_window(const Snapshot& snapshot) const;
  std::vector<Rect> covers_needed(const Snapshot& snapshot) const;

  WindowId attended_ = kNoWindow;
  std::vector<Rect> settled_monitors_;  // the monitors the covers were last placed for
  bool monitors_known_ = false;
  std::vector<Rect> spanned_monitors_;  // the layout full screen across monitors was asked for
};

}  // namespace tavlio::lockdown
