/*
 * Looks up a request by name in a fixed table, turns its JSON arguments into text or bytes as the
 * table row says, and runs the command. An unknown name, a missing key or a value of the wrong
 * type comes back as a failure before the command has started. Storage commands hand the values to
 * a storage function; the rest are carried out by CommandHost itself, partly through the functions
 * in ShellServices.
 */
#include "lib.h"

#include <map>
#include <variant>
#include <vector>

#include "config.h"
#include "platform/base64.h"
#include "storage/exam_room.h"

namespace tavlio {
namespace {

enum class ArgType { Text, Bytes };

struct ArgSpec {
  const char* key;
  ArgType type;
};

using ArgValue = std::variant<std::string, storage::Bytes>;
using Args = std::map<std::string, ArgValue>;

// run is null for commands that dispatch handles by name; their rows still make the name known and
// say which arguments to decode.
struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  CommandResult (*run)(CommandHost& host, const storage::StorageContext& ctx, Args& args);
};

// at throws for a key the row does not declare and get throws for the other type, so a row and its
// handler must agree on both. dispatch turns such an exception into a failure.
const std::string& text(Args& a, const char* key) { return std::get<std::string>(a.at(key)); }
storage::Bytes& bytes(Args& a, const char* key) { return std::get<storage::Bytes>(a.at(key)); }

// The UI-facing byte type is an array of integers 0..255. Inside the transport the
// page's shell wrapper may send {"$b64": "..."} instead, which is much faster.
Result<storage::Bytes> decode_bytes(const json& v) {
  // Only an object with this single key counts as base64: AQI= gives the bytes 1 and 2. With a
  // second key it falls through and fails as not being an array.
  if (v.is_object() && v.size() == 1 && v.contains("$b64") && v["$b64"].is_string()) {
    auto decoded = platform::base64_decode(v["$b64"].get_ref<const std::string&>());
    if (!decoded) return Result<storage::Bytes>::fail("invalid base64 byte data");
    return Result<storage::Bytes>::ok(std::move(*decoded));
  }
  if (!v.is_array()) return Result<storage::Bytes>::fail("invalid type: " + std::string(v.type_name()) + ", expected a sequence of bytes");
  storage::Bytes out;
  out.reserve(v.size());
  for (const json& item : v) {
    // Signed and unsigned integers are both accepted unless negative. The value is compared as 64
    // bits before the cast, since 256 cast to uint8_t would become 0. -1 goes to the next branch,
    // 1.5 to the last.
    if (item.is_number_unsigned() || (item.is_number_integer() && item.get<int64_t>() >= 0)) {
      uint64_t n = item.get<uint64_t>();
      if (n > 255) return Result<storage::Bytes>::fail("invalid value: integer `" + std::to_string(n) + "`, expected u8");
      out.push_back(static_cast<uint8_t>(n));
    } else if (item.is_number_integer()) {
      return Result<storage::Bytes>::fail("invalid value: integer `" + item.dump() + "`, expected u8");
    } else {
      return Result<storage::Bytes>::fail("invalid type: " + std::string(item.type_name()) + " `" + item.dump() + "`, expected u8");
    }
  }
  return Result<storage::Bytes>::ok(std::move(out));
}

Result<ArgValue> decode_arg(const json& v, ArgType type) {
  if (type == ArgType::Text) {
    if (!v.is_string()) return Result<ArgValue>::fail("invalid type: " + std::string(v.type_name()) + ", expected a string");
    return Result<ArgValue>::ok(v.get<std::string>());
  }
  auto b = decode_bytes(v);
  if (!b) return Result<ArgValue>::fail(b.error());
  return Result<ArgValue>::ok(std::move(b.value()));
}

const std::vector<CommandSpec>& command_table() {
  using T = ArgType;
  // Built on the first call and kept until the program ends, so dispatch can hold a pointer to a
  // row. Arguments are decoded in the order given here, which decides which of several bad ones is
  // reported.
  static const std::vector<CommandSpec> table = {
      // The shell's own commands (run == nullptr) are handled by CommandHost itself.
      {"exit_app", {}, nullptr},
      {"log_to_terminal", {{"msg", T::Text}}, nullptr},
      {"open_popup", {{"url", T::Text}, {"label", T::Text}}, nullptr},
      {"save_recovery", {{"data", T::Text}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) { return storage::save_recovery(c, text(a, "data")); }},
      {"append_recovery", {{"base", T::Text}, {"change", T::Text}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) {
         return storage::append_recovery(c, text(a, "base"), text(a, "change"));
       }},
      {"load_recovery", {}, [](CommandHost&, const storage::StorageContext& c, Args&) { return storage::load_recovery(c); }},
      {"clear_recovery", {}, [](CommandHost&, const storage::StorageContext& c, Args&) { return storage::clear_recovery(c); }},
      {"save_resource", {{"name", T::Text}, {"bytes", T::Bytes}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) {
         return storage::save_resource(c, text(a, "name"), bytes(a, "bytes"));
       }},
      {"load_resource", {{"name", T::Text}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) { return storage::load_resource(c, text(a, "name")); }},
      {"convert_docx_to_pdf", {{"bytes", T::Bytes}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) { return storage::convert_docx_to_pdf(c, bytes(a, "bytes")); }},
      {"load_exam_profile", {},
       [](CommandHost&, const storage::StorageContext& c, Args&) { return storage::load_exam_profile(c.exam_profile_path); }},
      {"save_end_time", {{"endTime", T::Text}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) { return storage::save_end_time(c, text(a, "endTime")); }},
      {"load_end_time", {}, [](CommandHost&, const storage::StorageContext& c, Args&) { return storage::load_end_time(c); }},
      {"export_session", {{"name", T::Text}, {"content", T::Text}, {"textContent", T::Text}, {"diffLog", T::Text}},
       [](CommandHost&, const storage::StorageContext& c, Args& a) {
         return storage::export_session(c, text(a, "name"), text(a, "content"), text(a, "textContent"), text(a, "diffLog"));
       }},
  };
  return table;
}

}  // namespace

// The storage parameter has been moved from when the body runs, so the clean-up uses the member.
// out is kept as a reference and must outlive the host.
CommandHost::CommandHost(storage::StorageContext storage, ShellServices shell, std::ostream& out)
    : storage_(std::move(storage)), shell_(std::move(shell)), out_(out) {
  // Left by a run that was killed mid-write; no command of this run has started yet.
  storage::remove_stale_temporary_files(storage_);
}

CommandResult CommandHost::dispatch(const std::string& name, const json& args) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& c : command_table())
    if (name == c.name) spec = &c;
  if (!spec) return CommandResult::fail("Command " + name + " not found");

  Args decoded;
  for (const ArgSpec& arg : spec->args) {
    auto fail = [&](const std::string& reason) {
      return CommandResult::fail("invalid args `" + std::string(arg.key) + "` for command `" + spec->name + "`: " + reason);
    };
    // A command without arguments skips this loop and accepts null args. Otherwise the key is
    // tested first, because operator[] on a const json is undefined for a missing key. Keys the
    // row does not name are ignored.
    if (!args.is_object() || !args.contains(arg.key))
      return fail("command " + std::string(spec->name) + " missing required key " + arg.key);
    auto value = decode_arg(args[arg.key], arg.type);
    if (!value) return fail(value.error());
    decoded.emplace(arg.key, std::move(value.value()));
  }

  try {
    if (name == "exit_app") {
      if (shell_.exit) shell_.exit(0);
      return nothing();
    }
    if (name == "log_to_terminal") return log_to_terminal(text(decoded, "msg"));
    if (name == "open_popup") return open_popup(text(decoded, "url"), text(decoded, "label"));
    // A row with a null run must have its own branch above, or this would call a null pointer.
    return spec->run(*this, storage_, decoded);
  } catch (const std::exception& e) {
    return CommandResult::fail(e.what());
  }
}

CommandResult CommandHost::log_to_terminal(const std::string& msg) {
  out_ << config::kUiLogTag << msg << '\n';
  out_.flush();
  return nothing();
}

CommandResult CommandHost::open_popup(const std::string& url, const std::string& label) {
  const std::string window_label = popup_window_label(label);
  // An open popup with this identity is only brought forward; url is looked at when a new one is
  // needed. The labels a.b and a_b share one identity, and so one window.
  if (shell_.focus_popup && shell_.focus_popup(window_label)) return nothing();
  if (!is_absolute_web_url(url)) return CommandResult::fail("Invalid URL: " + url);
  if (!shell_.create_popup) return CommandResult::fail("popup windows are not available");
  return shell_.create_popup(url, window_label, label);
}

std::string popup_window_label(const std::string& label) {
  std::string out = label;
  for (char& c : out)
    if (c == '.') c = '_';
  return out;
}

bool is_absolute_web_url(const std::string& url) {
  // scheme "://" host [...]: only web addresses; file:, javascript: and data:
  // would open the local disk or script inside a popup over the locked screen.
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t rest;
  if (lower.rfind("https://", 0) == 0) rest = 8;
  else if (lower.rfind("http://", 0) == 0) rest = 7;
  else return false;
  // Nothing after the scheme means no host; this also keeps url[rest] in range below.
  if (rest >= url.size()) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  // One of these right after the scheme means the host is empty, as with a path, a query or a port
  // alone.
  char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

}  // namespace tavlio
