#pragma once
// Floating windows for the external dictionary sites. Each is an unrelated web
// view with a content manager of its own and no bridge: its pages reach nothing.
#include "shell/app.h"

namespace tavlio::shell {

bool focus_popup(App& app, const std::string& window_label);
CommandResult create_popup(App& app, const std::string& url, const std::string& window_label, const std::string& title);

}  // namespace tavlio::shell
