#pragma once
// The dialog service: open-file, question and message dialogs, native GTK.
// Test builds can answer them from a file instead (TAVLIO_TEST_DIALOG_DIR), and
// record what was shown, so end-to-end tests need not drive GTK dialogs.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace tavlio::shell {

using OpenCallback = std::function<void(std::optional<std::vector<std::string>> paths)>;
using AskCallback = std::function<void(bool yes)>;

// `options`: {multiple, title, filters: [{name, extensions: [..]}]}.
void open_file_dialog(GtkWindow* parent, const json& options, OpenCallback done);
// `options`: {message, title, kind: "info"|"warning"|"error", okLabel, cancelLabel}.
void ask_dialog(GtkWindow* parent, const json& options, AskCallback done);
void message_dialog(GtkWindow* parent, const json& options, std::function<void()> done);

}  // namespace tavlio::shell
