// The lockdown policy against a fake display: outside events change what the fake
// shows, the policy's requests are carried out on it, and afterwards every measure
// holds again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lockdown/policy.h"

namespace tavlio::lockdown {
namespace {

constexpr WindowId kMain = 1;
constexpr WindowId kPopup = 2;

// Records the requests and does what a window system would do with them.
struct FakeDisplay {
  Snapshot shown;
  std::vector<Request> requests;
  int next_id = 100;

  FakeDisplay() {
    shown.windows.push_back({kMain, Role::Main});
    shown.grab_window = kMain;
    shown.active_window = kMain;
  }

  WindowState& window(WindowId id) {
    for (WindowState& w : shown.windows)
      if (w.id == id) return w;
    throw std::runtime_error("no window " + std::to_string(id));
  }

  void carry_out(const std::vector<Request>& todo) {
    for (const Request& r : todo) {
      requests.push_back(r);
      switch (r.action) {
        case Action::Show: window(r.window).mapped = true; break;
        case Action::Unminimise: window(r.window).minimised = false; break;
        case Action::FullScreen: window(r.window).full_screen = true; break;
        case Action::KeepAbove: window(r.window).above = true; break;
        case Action::ClearBelow: window(r.window).below = false; break;
        case Action::AllDesktops: window(r.window).all_desktops = true; break;
        case Action::SkipTaskbar: window(r.window).skip_taskbar = true; break;
        case Action::Raise: shown.own_window_on_top = true; break;
        case Action::Focus: shown.active_window = r.window; break;
        case Action::Grab: shown.grab_window = r.window; break;
        case Action::SetCovers: {
          std::erase_if(shown.windows, [](const WindowState& w) { return w.role == Role::Cover; });
          for (int i = 0; i < r.count; ++i) shown.windows.push_back({next_id++, Role::Cover});
          break;
        }
      }
    }
  }
};

std::vector<Action> actions_of(const std::vector<Request>& requests) {
  std::vector<Action> out;
  for (const Request& r : requests) out.push_back(r.action);
  return out;
}

TEST(LockdownPolicy, AHeldScreenNeedsNothing) {
  FakeDisplay display;
  Policy policy;
  EXPECT_TRUE(policy.check(display.shown).empty());
}

struct OutsideEvent {
  const char* name;
  std::function<void(FakeDisplay&)> happen;
  std::vector<Action> expected;
};

TEST(LockdownPolicy, EveryOutsideChangeIsUndoneAndTheGrabComesBack) {
  const std::vector<OutsideEvent> cases = {
      {"above removed", [](FakeDisplay& d) { d.window(kMain).above = false; }, {Action::KeepAbove}},
      {"below added", [](FakeDisplay& d) { d.window(kMain).below = true; }, {Action::ClearBelow, Action::KeepAbove}},
      {"full screen left", [](FakeDisplay& d) { d.window(kMain).full_screen = false; }, {Action::FullScreen}},
      {"taskbar entry shown", [](FakeDisplay& d) { d.window(kMain).skip_taskbar = false; }, {Action::SkipTaskbar}},
      {"unmapped",
       [](FakeDisplay& d) {
         d.window(kMain).mapped = false;
         d.shown.grab_window = kNoWindow;
       },
       {Action::Show, Action::Raise, Action::Focus, Action::Grab}},
      {"minimised",
       [](FakeDisplay& d) {
         d.window(kMain).minimised = true;
         d.window(kMain).mapped = false;
       },
       // The grab went with the window even if the back end has not noticed.
       {Action::Show, Action::Unminimise, Action::Raise, Action::Focus, Action::Grab}},
      {"sent to another desktop",
       [](FakeDisplay& d) { d.window(kMain).all_desktops = false; },
       {Action::AllDesktops, Action::Raise, Action::Focus, Action::Grab}},
      {"another client raised above", [](FakeDisplay& d) { d.shown.own_window_on_top = false; }, {Action::Raise}},
      {"another client activated", [](FakeDisplay& d) { d.shown.active_window = kNoWindow; }, {Action::Focus}},
      {"own dialog active", [](FakeDisplay& d) { d.shown.active_window = kOwnDialog; }, {}},
      {"grab taken by another client", [](FakeDisplay& d) { d.shown.grab_window = kNoWindow; }, {Action::Grab}},
      {"second monitor attached", [](FakeDisplay& d) { d.shown.monitors = 2; }, {Action::SetCovers}},
  };
  for (const OutsideEvent& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplay display;
    Policy policy;
    c.happen(display);
    auto requests = policy.check(display.shown);
    EXPECT_EQ(actions_of(requests), c.expected);
    display.carry_out(requests);
    EXPECT_TRUE(policy.check(display.shown).empty()) << "a second check still finds work";
    EXPECT_EQ(display.shown.grab_window, kMain);
  }
}

TEST(LockdownPolicy, CoversFollowTheMonitorsAndAreHeldLikeTheMainWindow) {
  FakeDisplay display;
  Policy policy;
  display.shown.monitors = 3;
  display.carry_out(policy.check(display.shown));
  ASSERT_EQ(display.shown.windows.size(), 3u);
  WindowId cover = display.shown.windows[1].id;
  display.window(cover).above = false;
  display.window(cover).all_desktops = false;
  auto requests = policy.check(display.shown);
  EXPECT_EQ(requests, (std::vector<Request>{{Action::AllDesktops, cover}, {Action::KeepAbove, cover}}));
  // A cover never takes the input, even when clicked.
  policy.attend(cover);
  display.carry_out(requests);
  EXPECT_TRUE(policy.check(display.shown).empty());

  display.shown.monitors = 1;
  display.carry_out(policy.check(display.shown));
  EXPECT_EQ(display.shown.windows.size(), 1u);
}

TEST(LockdownPolicy, TheGrabFollowsThePopupAndReturnsWhenItCloses) {
  FakeDisplay display;
  Policy policy;
  display.shown.windows.push_back(
      {kPopup, Role::Popup, true, false, false /* not full screen */, true, false, true, false /* in the taskbar */});
  policy.attend(kPopup);
  EXPECT_EQ(policy.check(display.shown), (std::vector<Request>{{Action::Focus, kPopup}, {Action::Grab, kPopup}}))
      << "a popup is neither full screen nor hidden from the taskbar";

  display.carry_out(policy.check(display.shown));
  display.window(kPopup).above = false;
  display.shown.own_window_on_top = false;
  EXPECT_EQ(policy.check(display.shown),
            (std::vector<Request>{{Action::KeepAbove, kPopup}, {Action::Raise, kMain}, {Action::Raise, kPopup}}));

  // The student clicks back into the main window.
  display.carry_out(policy.check(display.shown));
  policy.attend(kMain);
  EXPECT_EQ(policy.check(display.shown), (std::vector<Request>{{Action::Focus, kMain}, {Action::Grab, kMain}}));
  display.carry_out(policy.check(display.shown));

  // The popup closes while it has the input: everything goes back to the main window.
  policy.attend(kPopup);
  display.carry_out(policy.check(display.shown));
  std::erase_if(display.shown.windows, [](const WindowState& w) { return w.id == kPopup; });
  display.shown.grab_window = kNoWindow;
  display.shown.active_window = kNoWindow;
  EXPECT_EQ(policy.check(display.shown), (std::vector<Request>{{Action::Focus, kMain}, {Action::Grab, kMain}}));
}

TEST(LockdownPolicy, AnOwnMenuKeepsItsGrabUntilItCloses) {
  FakeDisplay display;
  Policy policy;
  display.shown.grab_window = kNoWindow;
  display.shown.own_menu_grab = true;
  EXPECT_TRUE(policy.check(display.shown).empty());
  display.shown.own_menu_grab = false;
  EXPECT_EQ(policy.check(display.shown), (std::vector<Request>{{Action::Grab, kMain}}));
}

TEST(LockdownPolicy, TheDescriptionsMeanWhatTheyMeanEverywhere) {
  Measures main = measures_for(main_window_description());
  EXPECT_TRUE(main.above && main.all_desktops && main.full_screen && main.skip_taskbar);
  Measures popup = measures_for(popup_description());
  EXPECT_TRUE(popup.above && popup.all_desktops);
  EXPECT_FALSE(popup.full_screen || popup.skip_taskbar);
  Measures plain = measures_for({0, 0, 0, 0});
  EXPECT_FALSE(plain.above || plain.all_desktops || plain.full_screen || plain.skip_taskbar);
}

}  // namespace
}  // namespace tavlio::lockdown
