#include "shell/bridge.h"

#include "config.h"
#include "core/bridge_codec.h"
#include "shell/world_script.h"
#include "shell_scripts.h"

namespace tavlio::shell {
namespace {

constexpr const char* kBridgeWorld = "appbridge";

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

WorkQueue* queue_for(App& app, core::Queue queue) {
  switch (queue) {
    case core::Queue::Commands: return &app.commands;
    case core::Queue::Speech: return &app.speech;
    case core::Queue::Main: return nullptr;
  }
  return nullptr;
}

// A request is a command (`invoke`, with its name and arguments inside) or a service
// call (the service's name, its arguments as the payload). Either way it is one row
// of the registry, run on the row's queue; the answer goes back on the main thread.
void route(App& app, BridgeRequest request, ReplyPtr reply) {
  core::Kind kind = core::Kind::Service;
  std::string name = request.service;
  json args = std::move(request.payload);  // may hold megabytes of bytes: moved, never copied
  if (name == "invoke") {
    if (!args.is_object() || !args.contains("cmd") || !args["cmd"].is_string())
      return reply->fail("malformed request: no command name");
    kind = core::Kind::Command;
    name = args["cmd"].get<std::string>();
    json inner = args.contains("args") ? std::move(args["args"]) : json();
    args = std::move(inner);
  }
  const core::Registry& registry = app.host->registry();
  auto row = registry.find(kind, name);
  if (!row) return reply->fail(row.error());
  // The reply leaves the worker with the answer, so it is released on the main thread.
  core::Reply answer = [reply](CommandResult result) mutable {
    if (!reply) return;  // answered already
    run_on_main([reply = std::move(reply), result = std::move(result)] { reply->answer(result); });
  };
  WorkQueue* queue = queue_for(app, row.value()->queue);
  if (!queue) return registry.run(*row.value(), std::move(args), answer);
  // Rows are all added at start, so the row outlives the job.
  queue->post([&registry, r = row.value(), args = std::move(args), answer = std::move(answer)]() mutable {
    registry.run(*r, std::move(args), answer);
  });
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
  route(app, std::move(request.value()), reply);
  return TRUE;
}

}  // namespace

void attach_bridge(App& app, WebKitUserContentManager* contents) {
  const std::string own_pages = std::string(config::kOrigin) + "/*";
  const char* own_origin[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* page = webkit_user_script_new(kBridgePageJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, page);
  webkit_user_script_unref(page);
  WebKitUserScript* speech = webkit_user_script_new(kSpeechShimJs, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, speech);
  webkit_user_script_unref(speech);
  add_world_script(contents, kBridgeWorld, kBridgeForwarderJs, "bridge", on_message, &app);
}

}  // namespace tavlio::shell
