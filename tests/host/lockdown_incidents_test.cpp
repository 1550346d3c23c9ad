// Lock incidents: what the policy finds broken in a snapshot, and how long each
// incident lasts until the lock holds again.
#include <gtest/gtest.h>

#include <functional>

#include "lockdown/incidents.h"
#include "lockdown/policy.h"

namespace tavlio::lockdown {
namespace {

constexpr WindowId kMain = 1;
constexpr Rect kScreen{0, 0, 1280, 800};

// A snapshot in which the lock holds: one main window filling the only monitor, active and with
// both grabs. Fields not set here keep their defaults, which must also mean "in order", as the
// "held" case checks. Tests change one thing at a time from this state.
Snapshot held() {
  Snapshot s;
  s.windows.push_back({kMain, Role::Main});
  s.windows.back().area = kScreen;
  s.root = kScreen;
  s.monitors = {kScreen};
  s.active_window = kMain;
  s.grab_window = kMain;
  s.pointer_grab_window = kMain;
  return s;
}

TEST(LockIncidents, EachBrokenMeasureIsNamedByItsKind) {
  struct Case {
    const char* name;
    std::function<void(Snapshot&)> happen;
    std::vector<Fault> expected;
  };
  const std::vector<Case> cases = {
      {"held", [](Snapshot&) {}, {}},
      {"keyboard grab lost", [](Snapshot& s) { s.grab_window = kNoWindow; }, {{"grab_lost", "keyboard"}}},
      {"pointer grab lost", [](Snapshot& s) { s.pointer_grab_window = kNoWindow; }, {{"grab_lost", "pointer"}}},
      {"unmapped with its grabs",
       [](Snapshot& s) {
         // An unmapped window loses its grabs too, so one event gives three faults. The vectors
         // are compared in order: keyboard, pointer, then the window.
         s.windows[0].mapped = false;
         s.grab_window = s.pointer_grab_window = kNoWindow;
       },
       {{"grab_lost", "keyboard"}, {"grab_lost", "pointer"}, {"unmapped", ""}}},
      {"minimised", [](Snapshot& s) { s.windows[0].minimised = true; }, {{"unmapped", ""}}},
      {"on another desktop", [](Snapshot& s) { s.windows[0].all_desktops = false; }, {{"unmapped", ""}}},
      {"full screen left", [](Snapshot& s) { s.windows[0].full_screen = false; }, {{"resized", ""}}},
      {"moved off its place",
       [](Snapshot& s) {
         // Only x changes, from 0 to 300, while the size stays 1280 by 800, so the fault is
         // "moved" and not "resized".
         s.windows[0].area = {300, 0, 1280, 800};
       },
       {{"moved", ""}}},
      {"another window above", [](Snapshot& s) { s.own_window_on_top = false; }, {{"covered", ""}}},
      {"another window active", [](Snapshot& s) { s.active_window = 77; }, {{"focus_taken", ""}}},
      {"own dialog active", [](Snapshot& s) { s.active_window = kOwnDialog; }, {}},
      {"override-redirect window above", [](Snapshot& s) { s.foreign_above = true; }, {{"foreign_window", ""}}},
      {"own menu holds the input",
       [](Snapshot& s) {
         // Both grabs are gone exactly as in the lost-grab cases; the menu flag alone makes this
         // acceptable.
         s.own_menu_grab = true;
         s.grab_window = s.pointer_grab_window = kNoWindow;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot s = held();
    c.happen(s);
    // A new Policy for each case, so no monitor layout is remembered from the one before.
    EXPECT_EQ(Policy().faults(s), c.expected);
  }
}

TEST(LockIncidents, ChangedMonitorsAreAnIncidentUntilTheCoversStandOnTheNewLayout) {
  Policy policy;
  Snapshot s = held();
  // This first check shows the policy the single-monitor layout, which gives it something to
  // compare the next snapshot with.
  policy.check(s);
  s.root = {0, 0, 2560, 800};
  s.monitors = {kScreen, {1280, 0, 1280, 800}};
  EXPECT_EQ(policy.faults(s), (std::vector<Fault>{{"monitors_changed", ""}}));
  auto requests = policy.check(s);
  ASSERT_FALSE(requests.empty());
  ASSERT_EQ(requests[0].action, Action::SetCovers);
  // Plays the part of the window system: a cover now stands exactly where the policy asked for it.
  // The policy must see it in another check before the fault is gone.
  s.windows.push_back({9, Role::Cover});
  s.windows.back().area = requests[0].areas.at(0);
  policy.check(s);
  EXPECT_TRUE(policy.faults(s).empty());
}

TEST(LockIncidents, AnIncidentIsReportedWithItsLengthWhenTheLockHoldsAgain) {
  IncidentTracker tracker;
  const Fault keyboard{"grab_lost", "keyboard"}, covered{"covered", ""};
  EXPECT_TRUE(tracker.update({}, 1000).empty());
  EXPECT_TRUE(tracker.holds());
  EXPECT_TRUE(tracker.update({keyboard}, 1100).empty());
  EXPECT_FALSE(tracker.holds());
  EXPECT_TRUE(tracker.update({keyboard, covered}, 1150).empty()) << "still open";
  // Covered lasted from 1150 to 1180, so 30 is reported. The keyboard fault is still present and
  // stays open with its start at 1100.
  EXPECT_EQ(tracker.update({keyboard}, 1180), (std::vector<Incident>{{"covered", "", 30}}));
  // Asking for open incidents does not close them: the length so far is 1500 - 1100 = 400, and the
  // update at 1600 still reports the full 500.
  EXPECT_EQ(tracker.still_open(1500), (std::vector<Incident>{{"grab_lost", "keyboard", 400, true}}));
  EXPECT_EQ(tracker.update({}, 1600), (std::vector<Incident>{{"grab_lost", "keyboard", 500}}));
  EXPECT_TRUE(tracker.holds());
  EXPECT_TRUE(tracker.still_open(1700).empty());

  tracker.update({covered}, 2000);
  // Without this, the update at 2500 would report covered with a length of 500.
  tracker.forget();
  EXPECT_TRUE(tracker.update({}, 2500).empty()) << "forgotten at a new session's start";
}

}  // namespace
}  // namespace tavlio::lockdown
