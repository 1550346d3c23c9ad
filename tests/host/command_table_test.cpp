// What the page can reach in the host: every bridge command and every service row of
// the registry, with its arguments. The page, the stored files and the end-to-end
// tests rely on these names and checks; a new row is a new line in `kContract`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/host.h"

namespace tavlio {
namespace {

// A host whose shell is replaced by plain fields: an exit, a new window and the terminal text all
// end up here for the test to read. `host` must stay the last member, because its initialiser uses
// `out` and calls make_services, whose callbacks write to the fields above it. Those callbacks
// hold `this`, so a Fixture must not be copied or moved.
struct Fixture {
  std::ostringstream out;
  // Starts at -1 so that an exit with status 0 can be told from no exit at all.
  int exit_status = -1;
  std::vector<std::string> popups;
  CommandHost host{storage::StorageContext{}, make_services(), out};

  ShellServices make_services() {
    ShellServices s;
    s.exit = [this](int status) { exit_status = status; };
    // Answers true when a window with this label was created earlier, which is how the host learns
    // that it needs no new one.
    s.focus_popup = [this](const std::string& label) { return std::find(popups.begin(), popups.end(), label) != popups.end(); };
    // Keeps the label alone, since the tests look at which windows exist and not at what they
    // show.
    s.create_popup = [this](const std::string&, const std::string& label, const std::string&) {
      popups.push_back(label);
      return nothing();
    };
    return s;
  }
};

using core::Kind;
using core::Queue;
using core::Type;

// One expected registry row. The order of `params` counts, because describe writes them in
// sequence before the comparison.
struct Contract {
  Kind kind;
  const char* name;
  std::vector<core::Param> params;
  Queue queue;
};

// The shell adds four more service rows on the main thread (dialog.open, dialog.ask,
// dialog.message, opener.open); the end-to-end tests cross them.
const std::vector<Contract> kContract = {
    {Kind::Command, "exit_app", {}, Queue::Commands},
    {Kind::Command, "log_to_terminal", {{"msg", Type::Text}}, Queue::Commands},
    {Kind::Command, "open_popup", {{"url", Type::Text}, {"label", Type::Text}}, Queue::Commands},
    {Kind::Command, "save_recovery", {{"data", Type::Text}}, Queue::Commands},
    {Kind::Command, "append_recovery", {{"base", Type::Text}, {"change", Type::Text}}, Queue::Commands},
    {Kind::Command, "load_recovery", {}, Queue::Commands},
    {Kind::Command, "clear_recovery", {}, Queue::Commands},
    {Kind::Command, "recovery_set_aside", {}, Queue::Commands},
    {Kind::Command, "save_resource", {{"name", Type::Text}, {"bytes", Type::Bytes}}, Queue::Commands},
    {Kind::Command, "load_resource", {{"name", Type::Text}}, Queue::Commands},
    {Kind::Command, "convert_docx_to_pdf", {{"bytes", Type::Bytes}}, Queue::Commands},
    {Kind::Command, "load_exam_profile", {}, Queue::Commands},
    {Kind::Command, "check_teacher_code", {{"code", Type::Text}}, Queue::Commands},
    {Kind::Command, "save_end_time", {{"endTime", Type::Text}}, Queue::Commands},
    {Kind::Command, "load_end_time", {}, Queue::Commands},
    {Kind::Command,
     "export_session",
     {{"name", Type::Text}, {"content", Type::Text}, {"textContent", Type::Text}, {"diffLog", Type::Text}},
     Queue::Commands},
    {Kind::Command, "delivery_status", {{"record", Type::Text}}, Queue::Commands},
    {Kind::Service, "fs.readFile", {{"path", Type::Text}}, Queue::Main},
    {Kind::Service, "speech.voices", {}, Queue::Speech},
    {Kind::Service,
     "speech.synthesize",
     {{"text", Type::Text},
      {"lang", Type::Text, false},
      {"rate", Type::Number, false},
      {"pitch", Type::Number, false},
      {"volume", Type::Number, false}},
     Queue::Speech},
};

// Gives key, colon and the type's enum number, with a question mark when the argument is optional,
// so a changed type or a key made optional changes the text.
std::string describe(const core::Param& p) {
  return std::string(p.key) + ":" + std::to_string(static_cast<int>(p.type)) + (p.required ? "" : "?");
}

// Turns a row into one line of text, so rows can be put in a set and a failure prints readably.
// With Q as the queue's enum number, exit_app becomes "command exit_app() on Q".
std::string describe(Kind kind, const std::string& name, const std::vector<core::Param>& params, Queue queue) {
  std::string out = (kind == Kind::Command ? "command " : "service ") + name + "(";
  for (const core::Param& p : params) out += describe(p) + " ";
  return out + ") on " + std::to_string(static_cast<int>(queue));
}

// Comparing whole sets catches both a row missing from the registry and one added without a line
// in the contract. The order of the rows doesn't matter.
TEST(CommandTable, TheRegistryHoldsExactlyTheContractRows) {
  Fixture f;
  std::set<std::string> expected, actual;
  for (const Contract& c : kContract) expected.insert(describe(c.kind, c.name, c.params, c.queue));
  for (const core::Row& r : f.host.registry().rows()) actual.insert(describe(r.kind, r.name, r.params, r.queue));
  EXPECT_EQ(actual, expected);
}

// Fills in the arguments that are not under test, so that the one left out or spoiled is the sole
// reason for the error.
json valid_value(Type type) {
  switch (type) {
    case Type::Text: return "x";
    case Type::Bytes: return json::array({1, 2});
    case Type::Number: return 1.0;
    case Type::Boolean: return true;
    case Type::Any: return json::object();
  }
  return nullptr;
}

// Text gets a number and the other types get a string. A string is wrong for Bytes too, which take
// an array or an object with base64 text.
json wrong_value(Type type) { return type == Type::Text ? json(5) : json("five"); }

// Each argument is checked before the row runs: a missing required key or a value of
// the wrong type gives the argument message naming the key and the row.
TEST(CommandTable, EveryRowChecksEachOfItsArguments) {
  for (const Contract& c : kContract) {
    for (const core::Param& param : c.params) {
      json args = json::object();
      for (const core::Param& p : c.params)
        if (p.key != param.key) args[p.key] = valid_value(p.type);
      const std::string prefix = "invalid args `" + std::string(param.key) + "` for command `" + c.name + "`: ";
      // Each call gets a new host, so nothing from the call before can affect it, and goes through
      // dispatch or call_service according to the row's kind.
      auto call = [&](const json& a) {
        Fixture f;
        return c.kind == Kind::Command ? f.host.dispatch(c.name, a) : f.host.call_service(c.name, a);
      };
      // Optional arguments skip this half: leaving them out is allowed, but a wrong type in them
      // is still refused below.
      if (param.required) {
        auto missing = call(args);
        ASSERT_FALSE(missing) << c.name << " without " << param.key;
        EXPECT_EQ(missing.error(), prefix + "command " + c.name + " missing required key " + param.key);
      }
      // Puts the tested key back with a bad value. All keys are now present, so the error has to
      // be about the type and not about a missing key.
      args[param.key] = wrong_value(param.type);
      auto wrong = call(args);
      ASSERT_FALSE(wrong) << c.name << " with a wrong " << param.key;
      // 13 is the length of "invalid type:"; the rest of the message is left open.
      EXPECT_EQ(wrong.error().substr(0, prefix.size() + 13), prefix + "invalid type:") << wrong.error();
    }
  }
}

// The arguments are valid for the rows named, so the refusal comes from using the wrong entry
// point. A name of the other kind gets the same answer as a name that doesn't exist.
TEST(CommandTable, CommandsAndServicesAreReachedOnlyThroughTheirOwnDoor) {
  Fixture f;
  EXPECT_EQ(f.host.dispatch("fs.readFile", {{"path", "/etc/passwd"}}).error(), "Command fs.readFile not found");
  EXPECT_EQ(f.host.call_service("save_recovery", {{"data", "{}"}}).error(), "unknown service save_recovery");
  EXPECT_EQ(f.host.call_service("dialog.nothing", json::object()).error(), "unknown service dialog.nothing");
}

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
  // Null arguments count as an empty object. For bytes, an integer outside 0 to 255 is an invalid
  // value, while a fraction or a plain string is an invalid type; base64 is accepted solely inside
  // a "$b64" object and is checked there.
  const Case cases[] = {
      {"log_to_terminal", json::object(),
       "invalid args `msg` for command `log_to_terminal`: command log_to_terminal missing required key msg"},
      {"log_to_terminal", nullptr,
       "invalid args `msg` for command `log_to_terminal`: command log_to_terminal missing required key msg"},
      {"log_to_terminal", {{"msg", 5}}, "invalid args `msg` for command `log_to_terminal`: invalid type"},
      {"save_resource",
       {{"name", "a.pdf"}, {"bytes", {1, 2, 256}}},
       "invalid args `bytes` for command `save_resource`: invalid value: integer `256`"},
      {"save_resource",
       {{"name", "a.pdf"}, {"bytes", {1, -1}}},
       "invalid args `bytes` for command `save_resource`: invalid value: integer `-1`"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", {1.5}}}, "invalid args `bytes` for command `save_resource`: invalid type"},
      {"save_resource", {{"name", "a.pdf"}, {"bytes", "AAAA"}}, "invalid args `bytes` for command `save_resource`: invalid type"},
      {"save_resource",
       {{"name", "a.pdf"}, {"bytes", {{"$b64", "!!"}}}},
       "invalid args `bytes` for command `save_resource`: invalid base64"},
      {"export_session",
       {{"name", "A"}, {"content", ""}, {"textContent", ""}},
       "invalid args `diffLog` for command `export_session`: command export_session missing required key diffLog"},
      {"open_popup",
       {{"url", "https://x.no"}},
       "invalid args `label` for command `open_popup`: command open_popup missing required key label"},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto r = f.host.dispatch(c.command, c.args);
    ASSERT_FALSE(r) << c.command << " " << c.args.dump();
    // Compares just as many characters as the case gives, so a case may stop before the variable
    // end of a message.
    EXPECT_EQ(r.error().substr(0, c.expected_prefix.size()), c.expected_prefix) << r.error();
  }
}

// Each call writes one tag and one closing newline. An empty message still gives a line, trailing
// spaces stay, and a newline inside the message starts a line without a tag.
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

// The dot in the label becomes an underscore, and the window is looked up by that derived label.
// The lookup comes before the address check, which is why the second call succeeds with an address
// that would be refused for a new window.
TEST(CommandTable, OpenPopupDerivesLabelAndFocusesAnExistingWindow) {
  Fixture f;
  ASSERT_TRUE(f.host.dispatch("open_popup", {{"url", "https://ordnett.no/"}, {"label", "ord.nett"}}));
  ASSERT_EQ(f.popups, std::vector<std::string>{"ord_nett"});
  // Second click: focused, no second window, even with another (even invalid) address.
  ASSERT_TRUE(f.host.dispatch("open_popup", {{"url", "not a url"}, {"label", "ord.nett"}}));
  EXPECT_EQ(f.popups.size(), 1u);
}

// Covers a missing scheme, an empty text, a scheme without a host, two schemes that aren't for the
// web and a bare path. The refusal must come before create_popup, so no window may be recorded.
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
