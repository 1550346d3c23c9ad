// The lockdown policy against a fake display: outside events change what the fake
// shows, the policy's requests are carried out on it, and afterwards every measure
// holds again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lockdown/policy.h"

namespace tavlio::lockdown {
namespace {

constexpr WindowId kMainWindow = 1;
constexpr WindowId kPopup = 2;
constexpr Rect kWideScreen{0, 0, 1920, 1080};
// The halves meet at x = 960 and together fill kWideScreen exactly, so whichever half the main
// window keeps, the other is the one rectangle a cover must hide.
constexpr Rect kLeftHalf{0, 0, 960, 1080};
constexpr Rect kRightHalf{960, 0, 960, 1080};

// Records the requests and does what a window system would do with them.
struct FakeDisplay {
  // The single state both sides share: the policy is given it to read, carry_out() and the tests
  // write to it.
  Snapshot shown;
  std::vector<Request> requests;
  // Covers get ids from 100 upwards, clear of kMainWindow and kPopup. An id is never reused, so a
  // cover made anew is a different window from the one it replaces.
  int next_id = 100;

  bool spans_monitors = false;  // whether the window manager honours full screen across monitors

  // Builds a display on which the lock already holds. The window flags not set here keep
  // WindowState's defaults, and the tests below rely on those defaults being the held state. Root
  // and the only monitor are the same rectangle, so no cover is needed.
  FakeDisplay() {
    shown.windows.push_back({kMainWindow, Role::Main});
    window(kMainWindow).area = kWideScreen;
    shown.root = kWideScreen;
    shown.monitors = {kWideScreen};
    shown.grab_window = kMainWindow;
    shown.pointer_grab_window = kMainWindow;
    shown.active_window = kMainWindow;
  }

  // A window manager that sees monitors puts a full-screen window on the first one.
  Rect full_screen_area() const { return shown.monitors.empty() ? shown.root : shown.monitors.front(); }

  // Returns a reference into shown.windows, which is only good until the next push_back or erase.
  // An unknown id throws, so a request for a window that is not there fails the test instead of
  // passing unnoticed.
  WindowState& window(WindowId id) {
    for (WindowState& w : shown.windows)
      if (w.id == id) return w;
    throw std::runtime_error("no window " + std::to_string(id));
  }

  // Applies the requests strictly in the order given, each seeing the effects of those before it.
  void carry_out(const std::vector<Request>& todo) {
    for (const Request& r : todo) {
      requests.push_back(r);
      switch (r.action) {
        case Action::Show: window(r.window).mapped = true; break;
        case Action::Unminimise: window(r.window).minimised = false; break;
        // A full-screen window lands on the first monitor, not on the whole root: with two
        // monitors of 1920 side by side its area is 1920 wide, and the rest is left to covers or
        // to FullScreenAll.
        case Action::FullScreen:
          window(r.window).full_screen = true;
          window(r.window).area = full_screen_area();
          break;
        case Action::FullScreenAll:
          // Without spans_monitors the request is recorded but changes nothing, as with a window
          // manager that ignores it. The policy then has to reach its goal with covers alone.
          if (spans_monitors) window(r.window).area = shown.root;
          break;
        case Action::LowerForeign: shown.foreign_above = false; break;
        case Action::KeepAbove: window(r.window).above = true; break;
        case Action::ClearBelow: window(r.window).below = false; break;
        case Action::AllDesktops: window(r.window).all_desktops = true; break;
        case Action::SkipTaskbar: window(r.window).skip_taskbar = true; break;
        // Only one flag for the whole display is kept, not a stacking order. Which window was
        // raised last can therefore only be checked on the request list itself.
        case Action::Raise: shown.own_window_on_top = true; break;
        case Action::Focus: shown.active_window = r.window; break;
        case Action::GrabKeyboard: shown.grab_window = r.window; break;
        case Action::GrabPointer: shown.pointer_grab_window = r.window; break;
        // The areas replace the whole set of covers. The old ones go first, picked by role so that
        // the main window and popups stay, and an empty list simply removes every cover.
        case Action::SetCovers: {
          std::erase_if(shown.windows, [](const WindowState& w) { return w.role == Role::Cover; });
          for (const Rect& area : r.areas) {
            shown.windows.push_back({next_id++, Role::Cover});
            shown.windows.back().area = area;
          }
          break;
        }
      }
    }
  }
};

// Drops the window ids and areas, so the table below compares only the kinds of request and their
// order.
std::vector<Action> actions_of(const std::vector<Request>& requests) {
  std::vector<Action> out;
  for (const Request& r : requests) out.push_back(r.action);
  return out;
}

// The baseline for the cases below: were the starting state not at rest, its own requests would be
// mixed into every expected list.
TEST(LockdownPolicy, AHeldScreenNeedsNothing) {
  FakeDisplay display;
  Policy policy;
  EXPECT_TRUE(policy.check(display.shown).empty());
}

struct OutsideEvent {
  const char* name;
  std::function<void(FakeDisplay&)> happen;
  // The exact requests in order. An empty list means the policy must put up with the event.
  std::vector<Action> expected;
};

TEST(LockdownPolicy, EveryOutsideChangeIsUndoneAndTheGrabComesBack) {
  const std::vector<OutsideEvent> cases = {
      {"above removed", [](FakeDisplay& d) { d.window(kMainWindow).above = false; }, {Action::KeepAbove}},
      {"below added", [](FakeDisplay& d) { d.window(kMainWindow).below = true; }, {Action::ClearBelow, Action::KeepAbove}},
      {"full screen left", [](FakeDisplay& d) { d.window(kMainWindow).full_screen = false; }, {Action::FullScreen}},
      {"taskbar entry shown", [](FakeDisplay& d) { d.window(kMainWindow).skip_taskbar = false; }, {Action::SkipTaskbar}},
      {"unmapped",
       [](FakeDisplay& d) {
         // Losing the mapping takes both grabs along. Top position and active window are left as
         // they were, yet Raise and Focus are expected: a window that comes back on screen goes
         // through the whole series.
         d.window(kMainWindow).mapped = false;
         d.shown.grab_window = kNoWindow;
         d.shown.pointer_grab_window = kNoWindow;
       },
       {Action::Show, Action::Raise, Action::Focus, Action::GrabKeyboard, Action::GrabPointer}},
      {"minimised",
       [](FakeDisplay& d) {
         d.window(kMainWindow).minimised = true;
         d.window(kMainWindow).mapped = false;
       },
       // The grab went with the window even if the back end has not noticed.
       {Action::Show, Action::Unminimise, Action::Raise, Action::Focus, Action::GrabKeyboard, Action::GrabPointer}},
      {"sent to another desktop",
       [](FakeDisplay& d) { d.window(kMainWindow).all_desktops = false; },
       {Action::AllDesktops, Action::Raise, Action::Focus, Action::GrabKeyboard, Action::GrabPointer}},
      {"another client raised above", [](FakeDisplay& d) { d.shown.own_window_on_top = false; }, {Action::Raise}},
      {"another client activated", [](FakeDisplay& d) { d.shown.active_window = kNoWindow; }, {Action::Focus}},
      {"own dialog active", [](FakeDisplay& d) { d.shown.active_window = kOwnDialog; }, {}},
      {"keyboard grab taken by another client", [](FakeDisplay& d) { d.shown.grab_window = kNoWindow; }, {Action::GrabKeyboard}},
      // Losing the pointer leaves the keyboard grab alone: only the pointer is taken back.
      {"pointer grab taken by another client",
       [](FakeDisplay& d) { d.shown.pointer_grab_window = kNoWindow; },
       {Action::GrabPointer}},
      {"second monitor attached",
       [](FakeDisplay& d) {
         // The main window keeps its 1920 pixels while the root grows to 3840, so the right half
         // lies open. The fake ignores FullScreenAll here, and the cover alone must settle the
         // case.
         d.shown.root = {0, 0, 3840, 1080};
         d.shown.monitors = {kWideScreen, {1920, 0, 1920, 1080}};
       },
       {Action::SetCovers, Action::FullScreenAll}},
      {"window of another client above, bypassing the window manager",
       [](FakeDisplay& d) { d.shown.foreign_above = true; },
       {Action::LowerForeign}},
  };
  for (const OutsideEvent& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplay display;
    Policy policy;
    c.happen(display);
    auto requests = policy.check(display.shown);
    EXPECT_EQ(actions_of(requests), c.expected);
    display.carry_out(requests);
    // The same policy must come to rest on the repaired display; otherwise it would send requests
    // at every check without end.
    EXPECT_TRUE(policy.check(display.shown).empty()) << "a second check still finds work";
    EXPECT_EQ(display.shown.grab_window, kMainWindow);
    EXPECT_EQ(display.shown.pointer_grab_window, kMainWindow);
  }
}

// Keeps the order of the window list, which is the order of the areas in SetCovers, so comparisons
// with it are sensitive to order.
std::vector<Rect> cover_areas(const Snapshot& shown) {
  std::vector<Rect> out;
  for (const WindowState& w : shown.windows)
    if (w.role == Role::Cover) out.push_back(w.area);
  return out;
}

TEST(LockdownPolicy, CoversFollowTheMonitorsAndAreHeldLikeTheMainWindow) {
  FakeDisplay display;
  Policy policy;
  display.shown.root = {0, 0, 5760, 1080};
  // The main window stays on the first monitor. Covers are cut from what it leaves open, not made
  // per monitor: 5760 - 1920 = 3840, so one cover spans the second and third.
  display.shown.monitors = {kWideScreen, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}};
  display.carry_out(policy.check(display.shown));
  ASSERT_EQ(cover_areas(display.shown), (std::vector<Rect>{{1920, 0, 3840, 1080}}));
  // The main window is at index 0 and the fake appends the cover after it. The id comes from the
  // fake, so the policy can only learn it from the next snapshot.
  WindowId cover = display.shown.windows[1].id;
  display.window(cover).above = false;
  display.window(cover).all_desktops = false;
  auto requests = policy.check(display.shown);
  // The order is the policy's own, not that in which the flags were cleared. Unlike the main
  // window in the table above, a cover brought back to all desktops is followed by no Raise, Focus
  // or grab.
  EXPECT_EQ(requests, (std::vector<Request>{{Action::AllDesktops, cover}, {Action::KeepAbove, cover}}));
  // A cover never takes the input, even when clicked.
  policy.attend(cover);
  // Had attend() accepted the cover, the check after this would ask for Focus and both grabs on
  // it, as it does for the popup in a later test.
  display.carry_out(requests);
  EXPECT_TRUE(policy.check(display.shown).empty());

  display.shown.root = kWideScreen;
  display.shown.monitors = {kWideScreen};
  // The main window fills the root again, so the policy asks for an empty set of covers and only
  // the main window is left.
  display.carry_out(policy.check(display.shown));
  EXPECT_EQ(display.shown.windows.size(), 1u);
}

// One screen split into two monitors (RandR monitors without outputs): the window
// manager keeps the full-screen window on one half, and a cover hides the other.
TEST(LockdownPolicy, EveryPixelOfTheRootIsCoveredWhenTheWindowManagerShrinksTheMainWindow) {
  struct Case {
    const char* name;
    // Where the window manager puts the main window after the split. Its full_screen flag stays
    // true, so the area is the only sign that part of the root is open.
    Rect main_area;
    bool spans;
    std::vector<Rect> covers;
  };
  const std::vector<Case> cases = {
      {"kept on the left half", kLeftHalf, false, {kRightHalf}},
      {"kept on the right half", kRightHalf, false, {kLeftHalf}},
      {"spread over both when asked", kLeftHalf, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplay display;
    display.spans_monitors = c.spans;
    Policy policy;
    // Lets the policy run once on the whole screen, so that the split reaches it as a change.
    display.carry_out(policy.check(display.shown));
    display.shown.monitors = {kLeftHalf, kRightHalf};
    display.window(kMainWindow).area = c.main_area;
    // One round may not be enough. When the window manager spans monitors, a cover can be put up
    // before the main window grows over the root; a later check then finds it needless and removes
    // it.
    for (int i = 0; i < 3; ++i) display.carry_out(policy.check(display.shown));
    EXPECT_EQ(cover_areas(display.shown), c.covers);
    EXPECT_TRUE(policy.check(display.shown).empty()) << "settled";
    EXPECT_TRUE(policy.faults(display.shown).empty()) << "the lock holds again";
  }
}

TEST(LockdownPolicy, UncoveredPartsOfTheScreen) {
  EXPECT_EQ(uncovered(kWideScreen, kWideScreen), std::vector<Rect>{});
  EXPECT_EQ(uncovered(kWideScreen, {-10, -10, 4000, 4000}), std::vector<Rect>{}) << "larger than the screen";
  EXPECT_EQ(uncovered(kWideScreen, {5000, 0, 100, 100}), std::vector<Rect>{kWideScreen}) << "off the screen";
  EXPECT_EQ(uncovered(kWideScreen, kLeftHalf), std::vector<Rect>{kRightHalf});
  // The strips above and below take the full width and those at the sides only the window's
  // height, so none overlap. Below starts at 50 + 600 = 650 and is 1080 - 650 = 430 high; the
  // right one starts at 100 + 800 = 900 and is 1920 - 900 = 1020 wide.
  EXPECT_EQ(uncovered(kWideScreen, {100, 50, 800, 600}),
            (std::vector<Rect>{{0, 0, 1920, 50}, {0, 650, 1920, 430}, {0, 50, 100, 600}, {900, 50, 1020, 600}}));
}

TEST(LockdownPolicy, TheGrabFollowsThePopupAndReturnsWhenItCloses) {
  FakeDisplay display;
  Policy policy;
  // The values match WindowState's members by position, so reordering those bools would still
  // compile but describe another popup.
  display.shown.windows.push_back(
      {kPopup, Role::Popup, true, false, false /* not full screen */, true, false, true, false /* in the taskbar */});
  // attend() only names the window that should have the input; the requests that move it there
  // come from the next check.
  policy.attend(kPopup);
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{{Action::Focus, kPopup}, {Action::GrabKeyboard, kPopup}, {Action::GrabPointer, kPopup}}))
      << "a popup is neither full screen nor hidden from the taskbar";

  display.carry_out(policy.check(display.shown));
  display.window(kPopup).above = false;
  display.shown.own_window_on_top = false;
  // The main window is raised first and the popup last, which leaves the popup on top. In the
  // other order the main window would hide it.
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{{Action::KeepAbove, kPopup}, {Action::Raise, kMainWindow}, {Action::Raise, kPopup}}));

  // The student clicks back into the main window.
  display.carry_out(policy.check(display.shown));
  policy.attend(kMainWindow);
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{
                {Action::Focus, kMainWindow}, {Action::GrabKeyboard, kMainWindow}, {Action::GrabPointer, kMainWindow}}));
  display.carry_out(policy.check(display.shown));

  // The popup closes while it has the input: everything goes back to the main window.
  policy.attend(kPopup);
  display.carry_out(policy.check(display.shown));
  // Nobody tells the policy about the closing: the window last attended is just missing from the
  // snapshot, and that alone must send the input back to the main window.
  std::erase_if(display.shown.windows, [](const WindowState& w) { return w.id == kPopup; });
  display.shown.grab_window = kNoWindow;
  display.shown.pointer_grab_window = kNoWindow;
  display.shown.active_window = kNoWindow;
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{
                {Action::Focus, kMainWindow}, {Action::GrabKeyboard, kMainWindow}, {Action::GrabPointer, kMainWindow}}));
}

TEST(LockdownPolicy, AnOwnMenuKeepsItsGrabUntilItCloses) {
  FakeDisplay display;
  Policy policy;
  display.shown.grab_window = kNoWindow;
  display.shown.pointer_grab_window = kNoWindow;
  // Neither grab is on the main window, which would normally bring two requests. The flag holds
  // them back, as grabbing now would take the input from the open menu.
  display.shown.own_menu_grab = true;
  EXPECT_TRUE(policy.check(display.shown).empty());
  EXPECT_TRUE(policy.faults(display.shown).empty()) << "an own menu's grab is no incident";
  // The grab fields are still kNoWindow; only the flag changes, and the same display now needs
  // both grabs.
  display.shown.own_menu_grab = false;
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{{Action::GrabKeyboard, kMainWindow}, {Action::GrabPointer, kMainWindow}}));
}

TEST(LockdownPolicy, TheDescriptionsMeanWhatTheyMeanEverywhere) {
  Measures main = measures_for(main_window_description());
  EXPECT_TRUE(main.above && main.all_desktops && main.full_screen && main.skip_taskbar);
  Measures popup = measures_for(popup_description());
  EXPECT_TRUE(popup.above && popup.all_desktops);
  EXPECT_FALSE(popup.full_screen || popup.skip_taskbar);
  // A description with nothing set yields no measure, which shows that the flags found above come
  // from the descriptions and not from a default.
  Measures plain = measures_for({0, 0, 0, 0});
  EXPECT_FALSE(plain.above || plain.all_desktops || plain.full_screen || plain.skip_taskbar);
}

}  // namespace
}  // namespace tavlio::lockdown
