#pragma once
// The bridge between the main view's page and the host: the handler in the
// isolated world, the scripts injected at document start, and the routing of each
// request to the command thread or to a shell service.
#include "shell/app.h"

namespace tavlio::shell {

// Installs the handler and the injected scripts into the main view's content manager.
void attach_bridge(App& app, WebKitUserContentManager* contents);

}  // namespace tavlio::shell
