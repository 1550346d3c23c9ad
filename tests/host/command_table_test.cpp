#include <gtest/gtest.h>

#include <sstream>

#include "lib.h"

namespace tavlio {
namespace {

struct Fixture {
  std::ostringstream out;
  int exit_status = -1;
  std::vector<std::string> popups;
  CommandHost host{storage::StorageContext{}, make_services(), out};

  ShellServices make_services() {
    ShellServices s;
    s.exit = [this](int status) { exit_status = status; };
    s.focus_popup = [this](const std::string& label) {
      return std::find(popups.begin(), popups.end(), label) != popups.end();
    };
    s.create_popup = [this](const std::string&, const std::string& label, const std::string&) {
      popups.push_back(label);
      return nothing();
    };
    return s;
  }
};

TEST(CommandTable, UnknownCommandIsNotFound) {
  Fixture f;
  auto r = f.host.dispatch("delete_everything", json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Command delete_everything not found");
}

TEST(CommandTable, ArgumentErrorsNameKeyAndCommand) {
  struct Case {
    const char* command;
    json args;
    std::string expected_prefix;
  };
  const Case cases[] = {
      {"log_to_terminal", json::object(),
       "invalid args `msg` for command `log_to_terminal`: command log_to_terminal missing required key msg"},
      {"log_to_terminal", nullptr,
       "invalid args `msg` for command `log_to_terminal`: command log_to_terminal missing required key msg"},
      {"log_to_terminal", {{"msg", 5}}, "invalid args `msg` for command `log_to_terminal`: invalid type"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", {1, 2, 256}}},
       "invalid args `bytes` for command `save_resource`: invalid value: integer `256`"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", {1, -1}}},
       "invalid args `bytes` for command `save_resource`: invalid value: integer `-1`"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", {1.5}}},
       "invalid args `bytes` for command `save_resource`: invalid type"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", "AAAA"}},
       "invalid args `bytes` for command `save_resource`: invalid type"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", {{"$b64", "!!"}}}},
       "invalid args `bytes` for command `save_resource`: invalid base64"},
      {"export_session", {{"name", "A"}, {"content", ""}, {"textContent", ""}},
       "invalid args `diffLog` for command `export_session`: command export_session missing required key diffLog"},
      {"open_popup", {{"url", "https://x.no"}},
       "invalid args `label` for command `open_popup`: command open_popup missing required key label"},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto r = f.host.dispatch(c.command, c.args);
    ASSERT_FALSE(r) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error().substr(0, c.expected_prefix.size()), c.expected_prefix) << r.error();
  }
}

TEST(CommandTable, LogToTerminalWritesTagAndMessageAsReceived) {
  Fixture f;
  ASSERT_TRUE(f.host.dispatch("log_to_terminal", {{"msg", ""}}));
  ASSERT_TRUE(f.host.dispatch("log_to_terminal", {{"msg", "første\nandre  "}}));
  EXPECT_EQ(f.out.str(), "[ui] \n[ui] første\nandre  \n");
}

TEST(CommandTable, ExitAppAsksForStatusZero) {
  Fixture f;
  auto r = f.host.dispatch("exit_app", nullptr);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(f.exit_status, 0);
}

TEST(CommandTable, OpenPopupDerivesLabelAndFocusesAnExistingWindow) {
  Fixture f;
  ASSERT_TRUE(f.host.dispatch("open_popup", {{"url", "https://ordnett.no/"}, {"label", "ord.nett"}}));
  ASSERT_EQ(f.popups, std::vector<std::string>{"ord_nett"});
  // Second click: focused, no second window, even with another (even invalid) address.
  ASSERT_TRUE(f.host.dispatch("open_popup", {{"url", "not a url"}, {"label", "ord.nett"}}));
  EXPECT_EQ(f.popups.size(), 1u);
}

TEST(CommandTable, OpenPopupRefusesWhatIsNotAWebAddress) {
  for (const char* url : {"ordnett.no", "", "https://", "file:///etc/passwd", "javascript:alert(1)", "/x"}) {
    Fixture f;
    auto r = f.host.dispatch("open_popup", {{"url", url}, {"label", "Ordnett"}});
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), std::string("Invalid URL: ") + url);
    EXPECT_TRUE(f.popups.empty());
  }
}

}  // namespace
}  // namespace tavlio
