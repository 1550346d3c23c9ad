/*
 * Puts a script into a separate script world on the program's own pages and routes its messages to
 * a native callback. The callback must answer each message; answer_nothing does so with null.
 */
#include "shell/world_script.h"

#include <string>

#include "config.h"

namespace tavlio::shell {

void add_world_script(WebKitUserContentManager* contents, const char* world, const char* source, const char* handler,
                      WorldMessageHandler on_message, gpointer data) {
  const std::string own_pages = std::string(config::kOrigin) + "/*";
  const char* own_origin[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, own_origin, nullptr);
  webkit_user_content_manager_add_script(contents, script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-with-reply-received::") + handler;
  // Connected before the handler is registered, so no message can arrive unheard.
  g_signal_connect(contents, signal.c_str(), G_CALLBACK(on_message), data);
  webkit_user_content_manager_register_script_message_handler_with_reply(contents, handler, world);
}

void answer_nothing(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply value is made in the message's own JavaScript context.
  JSCValue* none = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
}

}  // namespace tavlio::shell
