#include "shell/bridge.h"

#include <gio/gio.h>

#include <iostream>

#include "bridge_codec.h"
#include "config.h"
#include "platform/base64.h"
#include "shell/dialogs.h"
#include "shell_scripts.h"
#if __has_include("platform/speech_synth.h") && __has_include("speech-shim.js")
#include "platform/speech_synth.h"
#define TAVLIO_HAS_SPEECH 1
#endif

namespace tavlio::shell {
namespace {

constexpr const char* kWorld = "appbridge";

// One pending answer to the page. Must be answered exactly once, on the main thread.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~Reply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void ok(const json& value) {
    std::string text = encode_bridge_value(value);
    JSCValue* v = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  void fail(const std::string& error) { webkit_script_message_reply_return_error_message(reply_, error.c_str()); }
  void answer(const CommandResult& r) { r ? ok(r.value()) : fail(r.error()); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

using ReplyPtr = std::shared_ptr<Reply>;

void invoke_command(App& app, const json& payload, ReplyPtr reply) {
  if (!payload.is_object() || !payload.contains("cmd") || !payload["cmd"].is_string())
    return reply->fail("malformed request: no command name");
  std::string name = payload["cmd"].get<std::string>();
  json args = payload.value("args", json());
  // The reply is moved to the main thread, so it is released there, never on the worker.
  app.commands.post([&app, name = std::move(name), args = std::move(args), reply]() mutable {
    CommandResult result = app.host->dispatch(name, args);
    run_on_main([reply = std::move(reply), result = std::move(result)] { reply->answer(result); });
  });
}

void read_file(App& app, const json& payload, ReplyPtr reply) {
  std::string path = payload.is_object() ? payload.value("path", std::string()) : std::string();
  auto bytes = app.read_access.read(path);
  if (!bytes) return reply->fail(bytes.error());
  const std::string& b = bytes.value();
  reply->ok(json::binary(std::vector<std::uint8_t>(b.begin(), b.end())));
}

void open_with_system(const json& payload, ReplyPtr reply) {
  std::string url = payload.is_object() ? payload.value("url", std::string()) : std::string();
  bool allowed = false;
  for (const char* scheme : {"http:", "https:", "mailto:", "tel:"})
    allowed = allowed || g_str_has_prefix(url.c_str(), scheme);
  if (!allowed) return reply->fail("Invalid URL: " + url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return reply->fail(message);
  }
  reply->ok(nullptr);
}

void speech_request(App& app, const std::string& service, const json& payload, ReplyPtr reply) {
#ifdef TAVLIO_HAS_SPEECH
  app.speech.post([service, payload, reply]() mutable {
    CommandResult result = nothing();
    if (service == "speech.voices") {
      json list = json::array();
      for (const auto& v : speech::voices()) list.push_back({{"name", v.name}, {"lang", v.lang}});
      result = CommandResult::ok(list);
    } else {
      auto number = [&](const char* key) {
        return payload.contains(key) && payload[key].is_number() ? payload[key].get<double>() : 1.0;
      };
      auto spoken = speech::synthesize(payload.value("text", std::string()), payload.value("lang", std::string("nb")),
                                       number("rate"), number("pitch"), number("volume"));
      if (!spoken) {
        result = CommandResult::fail(spoken.error());
      } else {
        json words = json::array();
        for (const auto& w : spoken.value().words)
          words.push_back({{"start", w.start}, {"length", w.length}, {"time_ms", w.time_ms}});
        const std::string& wav = spoken.value().wav;
        result = CommandResult::ok(
            {{"wav", platform::base64_encode(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size())},
             {"words", words}});
      }
    }
    run_on_main([reply = std::move(reply), result = std::move(result)] { reply->answer(result); });
  });
#else
  (void)app;
  (void)service;
  (void)payload;
  reply->fail("speech is not available");
#endif
}

void route(App& app, const BridgeRequest& request, ReplyPtr reply) {
  const std::string& s = request.service;
  const json& p = request.payload;
  if (s == "invoke") return invoke_command(app, p, reply);
  if (s == "fs.readFile") return read_file(app, p, reply);
  if (s == "opener.open") return open_with_system(p, reply);
  if (s == "dialog.open") {
    return open_file_dialog(app.main_window, p, [&app, reply](std::optional<std::vector<std::string>> paths) {
      if (!paths) return reply->ok(nullptr);
      for (const std::string& path : *paths) app.read_access.allow_file(path);
      reply->ok(*paths);
    });
  }
  if (s == "dialog.ask") return ask_dialog(app.main_window, p, [reply](bool yes) { reply->ok(yes); });
  if (s == "dialog.message") return message_dialog(app.main_window, p, [reply] { reply->ok(nullptr); });
  if (s.rfind("speech.", 0) == 0) return speech_request(app, s, p, reply);
  reply->fail("unknown service " + s);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply, gpointer data) {
  App& app = *static_cast<App*>(data);
  auto reply = std::make_shared<Reply>(raw_reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    reply->fail("malformed request: not text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto request = parse_bridge_request(text ? text : "");
  g_free(text);
  if (!request) {
    reply->fail(request.error());
    return TRUE;
  }
  route(app, request.value(), reply);
  return TRUE;
}

}  // namespace

void attach_bridge(App& app, WebKitUserContentManager* contents) {
  const char* own_origin[] = {"app://main/*", nullptr};
  WebKitUserScript* page = webkit_user_script_new(kBridgePageJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, page);
  webkit_user_script_unref(page);
#ifdef TAVLIO_HAS_SPEECH
  WebKitUserScript* speech = webkit_user_script_new(kSpeechShimJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, speech);
  webkit_user_script_unref(speech);
#endif
  WebKitUserScript* forwarder =
      webkit_user_script_new_for_world(kBridgeForwarderJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, forwarder);
  webkit_user_script_unref(forwarder);

  g_signal_connect(contents, "script-message-with-reply-received::bridge", G_CALLBACK(on_message), &app);
  webkit_user_content_manager_register_script_message_handler_with_reply(contents, "bridge", kWorld);
}

}  // namespace tavlio::shell
