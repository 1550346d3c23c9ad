#pragma once
// A script the shell runs in the program's own pages, in a script world of its own so
// the page sees nothing of it, and the handler its messages reach.
#include <webkit2/webkit2.h>

namespace tavlio::shell {

using WorldMessageHandler = gboolean (*)(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);

// Adds `source` to each of the program's own pages at document start, in `world`; what
// it posts to window.webkit.messageHandlers[`handler`] reaches `on_message` with `data`.
void add_world_script(WebKitUserContentManager* contents, const char* world, const char* source, const char* handler,
                      WorldMessageHandler on_message, gpointer data);

// Answers a message whose sender wants nothing back (its promise resolves to null).
void answer_nothing(JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace tavlio::shell
