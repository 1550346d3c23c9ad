#pragma once
// The window services of `window.shell` (dialogs, the system opener): rows of the
// host's registry that run on the main thread, beside the core's own rows.
#include "shell/app.h"

namespace tavlio::shell {

void add_shell_services(App& app);

}  // namespace tavlio::shell
