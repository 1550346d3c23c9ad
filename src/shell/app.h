#pragma once
// State shared by the pieces of the window shell. Lives for the whole process.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "core/host.h"
#include "platform/asset_table.h"
#include "platform/paths.h"
#include "shell/work_queue.h"

namespace tavlio::shell {

struct App {
  platform::AssetTable assets;
  platform::AppPaths paths;
  std::unique_ptr<CommandHost> host;  // the registry of commands and services
  WorkQueue commands{"commands"};     // every bridge command, one at a time, in arrival order
  WorkQueue speech{"speech"};         // read-aloud synthesis, so it never waits behind a conversion

  WebKitWebContext* web_context = nullptr;
  GtkWindow* main_window = nullptr;
  WebKitWebView* main_view = nullptr;
  std::map<std::string, GtkWindow*> popups;  // by window label
  int exit_status = 0;                       // what the process ends with once the event loop stops
};

// Ends the event loop; the process then exits with this status.
void request_exit(App& app, int status);

}  // namespace tavlio::shell
