/*
 * Registers what the page may call and runs those calls by name. Each entry pairs a name and a
 * typed parameter list with a queue and a handler, and most handlers pass straight on to storage,
 * speech or the shell. The constructor fixes the exam policy from the profile before anything is
 * registered, and the handlers for popups, teacher codes and read-aloud then consult that policy
 * on each call. Exported sessions are also handed to a delivery service, which exists only if the
 * profile names a delivery target.
 */
#include <cctype>

#include "config.h"
#include "core/host.h"
#include "delivery/delivery_profile.h"
#include "platform/speech_synth.h"
#include "platform/teacher_code.h"
#include "storage/exam_room.h"
#include "storage/storage_common.h"

namespace tavlio {

using core::answer_now;
using core::Args;
using core::Kind;
using core::Queue;
using core::Type;

namespace {

constexpr const char* kAidRefused = "This aid is not allowed in this exam";

CommandResult speech_voices() {
  json list = json::array();
  for (const auto& v : speech::voices()) list.push_back({{"name", v.name}, {"lang", v.lang}});
  return CommandResult::ok(std::move(list));
}

// The WAV travels as bytes; the page plays it and marks each word at its time.
CommandResult speech_synthesize(const Args& a) {
  // Missing optional parameters fall back to Norwegian Bokmål and a neutral 1.0 here, so the page
  // may send the text alone.
  auto spoken = speech::synthesize(a.text("text"), a.text_or("lang", "nb"), a.number_or("rate", 1.0), a.number_or("pitch", 1.0),
                                   a.number_or("volume", 1.0));
  if (!spoken) return CommandResult::fail(spoken.error());
  json words = json::array();
  for (const auto& w : spoken.value().words) words.push_back({{"start", w.start}, {"length", w.length}, {"time_ms", w.time_ms}});
  const std::string& wav = spoken.value().wav;
  // json::binary keeps the sound as bytes in the result, apart from ordinary text, so that the
  // bridge encoding can recognise it and send it as base64.
  return CommandResult::ok({{"wav", json::binary(core::Bytes(wav.begin(), wav.end()))}, {"words", std::move(words)}});
}

}  // namespace

// The bridge commands: `shell.invoke(name, {key: value, ...})`. A new command is one
// row here and one case in tests/host/command_table_test.cpp.
void CommandHost::add_commands() {
  // This refers to the member, not to a copy. Handlers that capture it therefore remain valid
  // after this function returns, for as long as the host itself lives at the same address.
  const storage::StorageContext& c = storage_;
  // Adapts a plain function that returns its result into a registry entry. Every command goes on
  // the Commands queue; work that needs another thread is registered as a service instead.
  auto command = [this](std::string name, std::vector<core::Param> params, std::function<CommandResult(const Args&)> run) {
    registry_.add({std::move(name), Kind::Command, std::move(params), Queue::Commands, answer_now(std::move(run))});
  };
  const Type text = Type::Text;
  const Type bytes = Type::Bytes;

  command("exit_app", {}, [this](const Args&) {
    // The shell's functions may be unset, for instance in a host without windows, so each is
    // tested before it is called.
    if (shell_.exit) shell_.exit(0);
    return nothing();
  });
  command("log_to_terminal", {{"msg", text}}, [this](const Args& a) {
    out_ << config::kUiLogTag << a.text("msg") << '\n';
    // Flushed per message, so the line is out even if the program is killed right afterwards.
    out_.flush();
    return nothing();
  });
  command("open_popup", {{"url", text}, {"label", text}}, [this](const Args& a) {
    const std::string window_label = popup_window_label(a.text("label"));
    // A popup already open under this label is brought forward and the call ends there, without
    // looking at the new address. The checks below therefore apply to windows about to be created.
    if (shell_.focus_popup && shell_.focus_popup(window_label)) return nothing();
    if (!is_absolute_web_url(a.text("url"))) return CommandResult::fail("Invalid URL: " + a.text("url"));
    // The form of the address is checked first, then the exam's list of sites; the two failures
    // give the page different texts.
    if (!storage::popup_navigation_allowed(exam_policy_, a.text("url")))
      return CommandResult::fail("Popup refused: " + a.text("url") + " is not a site this exam allows");
    if (!shell_.create_popup) return CommandResult::fail("popup windows are not available");
    return shell_.create_popup(a.text("url"), window_label, a.text("label"));
  });
  command("save_recovery", {{"data", text}}, [&c](const Args& a) { return storage::save_recovery(c, a.text("data")); });
  command("append_recovery", {{"base", text}, {"change", text}},
          [&c](const Args& a) { return storage::append_recovery(c, a.text("base"), a.text("change")); });
  command("load_recovery", {}, [&c](const Args&) { return storage::load_recovery(c); });
  command("clear_recovery", {}, [&c](const Args&) { return storage::clear_recovery(c); });
  command("recovery_set_aside", {}, [&c](const Args&) { return storage::recovery_set_aside(c); });
  command("save_resource", {{"name", text}, {"bytes", bytes}},
          [&c](const Args& a) { return storage::save_resource(c, a.text("name"), a.bytes("bytes")); });
  command("load_resource", {{"name", text}}, [&c](const Args& a) { return storage::load_resource(c, a.text("name")); });
  command("convert_docx_to_pdf", {{"bytes", bytes}},
          [&c](const Args& a) { return storage::convert_docx_to_pdf(c, a.bytes("bytes")); });
  command("load_exam_profile", {}, [this](const Args&) { return exam_profile_; });
  command("check_teacher_code", {{"code", text}}, [this](const Args& a) {
    // Without a stored hash there is nothing to compare with, which is a failure. A wrong code is
    // not: the call succeeds with the value false, so the page can tell the two apart.
    if (exam_policy_.teacher_code_hash.empty()) return CommandResult::fail("No teacher code in this exam's profile");
    const bool right = platform::teacher_code_matches(exam_policy_.teacher_code_hash, a.text("code"));
    if (!right && storage_.host_log) storage_.host_log("Teacher code refused");
    return CommandResult::ok(right);
  });
  command("save_end_time", {{"endTime", text}}, [&c](const Args& a) { return storage::save_end_time(c, a.text("endTime")); });
  command("load_end_time", {}, [&c](const Args&) { return storage::load_end_time(c); });
  command("export_session", {{"name", text}, {"content", text}, {"textContent", text}, {"diffLog", text}},
          [this, &c](const Args& a) {
            storage::ExportedFiles written;
            CommandResult files =
                storage::export_session(c, a.text("name"), a.text("content"), a.text("textContent"), a.text("diffLog"), &written);
            // Local first: the files are on the Desktop; sending them on never fails the delivery.
            if (files && delivery_) delivery_->enqueue(written.dir, files.value().get<std::vector<std::string>>(), written.hash);
            return files;
          });
  command("delivery_status", {{"record", text}}, [this](const Args& a) {
    // A null service means that no delivery is set up, which the page sees as the state "off"
    // rather than as an error.
    if (!delivery_) return CommandResult::ok({{"state", "off"}});
    return CommandResult::ok(delivery_->status(a.text("record")));
  });
}

// The services of `window.shell` that need no window. The shell adds the dialogs and
// the opener (src/shell/services.cpp).
void CommandHost::add_services() {
  // Main thread: the open dialog widens what may be read, on the same thread.
  registry_.add({"fs.readFile", Kind::Service, {{"path", Type::Text}}, Queue::Main, answer_now([this](const Args& a) {
                   // Goes through the read access object, not straight to the disk, so a path it
                   // does not accept comes back as its error.
                   auto content = read_access_.read(a.text("path"));
                   if (!content) return CommandResult::fail(content.error());
                   const std::string& b = content.value();
                   return CommandResult::ok(json::binary(core::Bytes(b.begin(), b.end())));
                 })});
  registry_.add({"speech.voices", Kind::Service, {}, Queue::Speech, answer_now([](const Args&) { return speech_voices(); })});
  registry_.add({"speech.synthesize",
                 Kind::Service,
                 {{"text", Type::Text},
                  {"lang", Type::Text, false},
                  {"rate", Type::Number, false},
                  {"pitch", Type::Number, false},
                  {"volume", Type::Number, false}},
                 Queue::Speech,
                 answer_now([this](const Args& a) {
                   // Tested in the host on every call, so the rule holds even if the page still
                   // offers the button.
                   if (!exam_policy_.read_aloud) return CommandResult::fail(kAidRefused);
                   return speech_synthesize(a);
                 })});
}

// The order of the steps matters: the policy is derived from the full profile, then the page's
// copy is altered, and handlers are registered once both are settled.
CommandHost::CommandHost(storage::StorageContext storage, ShellServices shell, std::ostream& out)
    : storage_(std::move(storage)), shell_(std::move(shell)), out_(out), exam_profile_(nothing()) {
  // The profile is read once: what the page shows and what the host enforces are the same.
  exam_profile_ = storage::load_school_exam_profile(storage_.exam_profile_path);
  // A profile that cannot be loaded gives the closed policy, so a damaged file does not loosen the
  // exam. A null value means a successful load without a profile and gives the default policy.
  exam_policy_ = !exam_profile_                    ? storage::closed_exam_policy()
                 : exam_profile_.value().is_null() ? storage::default_exam_policy()
                                                   : storage::exam_policy_of(exam_profile_.value());
  // Set after the assignment above, which replaces the whole policy and would wipe it.
  exam_policy_.test_hosts = storage_.test_popup_hosts;
  // The page learns only that a teacher code is needed; the hash stays in the host.
  if (exam_profile_ && exam_profile_.value().is_object() && exam_profile_.value().contains("teacherCode")) {
    // Works on a copy and replaces the code's entry with true; exam_policy_ was filled earlier and
    // is not touched by this.
    json shown = exam_profile_.value();
    shown["teacherCode"] = true;
    exam_profile_ = CommandResult::ok(std::move(shown));
  }
  // Left by a run that was killed mid-write; no command of this run has started yet.
  storage::remove_stale_temporary_files(storage_);
  add_commands();
  add_services();
  start_delivery();
}

// Deliveries of earlier sessions that did not reach the school go first thing.
void CommandHost::start_delivery() {
  const std::filesystem::path outbox = storage_.app_data_dir.empty() ? std::filesystem::path() : storage_.app_data_dir / "outbox";
  const std::filesystem::path profile = storage_.exam_profile_path;
  // Returning here leaves delivery_ null, the condition that export_session and delivery_status
  // test.
  if (outbox.empty() || !delivery::delivery_target_from_profile(profile)) {
    std::error_code ec;
    // is_empty also returns false when it fails, for example because the folder does not exist, so
    // ec must be clear before the log claims that deliveries wait.
    if (!outbox.empty() && !std::filesystem::is_empty(outbox, ec) && !ec)
      storage::log_host(storage_, "Delivery outbox: deliveries wait, but the exam profile names no delivery folder");
    return;
  }
  delivery::ServiceSettings settings;
  settings.outbox_dir = outbox;
  // Captures copies of both paths, so it does not depend on this function's locals. The profile is
  // read again at each call, and the certificate file is added to the target each time.
  settings.target = [profile, ca = storage_.delivery_ca_file] {
    auto target = delivery::delivery_target_from_profile(profile);
    if (target) target.value().ca_file = ca;
    return target;
  };
  settings.log = storage_.host_log;
  delivery_ = std::make_unique<delivery::DeliveryService>(std::move(settings));
}

CommandResult CommandHost::call_now(Kind kind, const std::string& name, const json& args) {
  // Starts as a failure, so a handler that never answers still gives the caller a result. The
  // callback writes to this local variable, so handlers called this way must answer before
  // registry_.call returns, as those wrapped in answer_now do.
  CommandResult result = CommandResult::fail("no answer from " + name);
  registry_.call(kind, name, args, [&result](CommandResult r) { result = std::move(r); });
  return result;
}

CommandResult CommandHost::dispatch(const std::string& name, const json& args) { return call_now(Kind::Command, name, args); }

CommandResult CommandHost::call_service(const std::string& name, const json& args) { return call_now(Kind::Service, name, args); }

// Gives the label used to find and create a popup: "ordbok.no" becomes "ordbok_no". The original
// label is still passed on separately when the window is created.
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
  else if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else
    return false;
  if (rest >= url.size()) return false;
  // Spaces and control characters are refused anywhere in the address, not just in the host.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

}  // namespace tavlio
