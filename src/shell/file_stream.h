#pragma once
// The page's way to the session's stored files without carrying their bytes
// through the command bridge (see storage/workspace_files.h), on the program's
// own scheme:
//   GET  app://main/workspace/<name>              the stored file, streamed from disk
//   POST app://main/workspace/<name>?from=<path>  stores the file the student picked
//                                                 at <path> under <name>, copied on a
//                                                 worker thread
// Only the main view is answered.
#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace tavlio::shell {

// Answers a request for an address below /workspace/; false for any other address.
bool serve_workspace_request(App& app, WebKitURISchemeRequest* request);

}  // namespace tavlio::shell
