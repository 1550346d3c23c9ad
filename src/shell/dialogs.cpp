/*
 * Shows open, question and message dialogs without blocking: each function builds a GTK dialog,
 * ties the caller's callback to its response signal and returns. The callback runs later from the
 * main loop, and the dialog is destroyed right after it. Builds with TAVLIO_AUTOMATION ask
 * canned_answer first; if it has an answer, no widget is made and the callback runs before the
 * function returns, so callers must cope with both orders.
 */
#include "shell/dialogs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/widget_texts.h"
#include "storage/delivery_files.h"

namespace tavlio::shell {
namespace {

// A key that is missing or holds another type gives the fallback. An empty string counts as given
// and comes back empty.
std::string text_of(const json& options, const char* key, const std::string& fallback = "") {
  if (options.is_object() && options.contains(key) && options[key].is_string()) return options[key].get<std::string>();
  return fallback;
}

#ifdef TAVLIO_AUTOMATION
// Canned answers for tests: <dir>/answers.json is a JSON array consumed from the
// front; every dialog shown is appended to <dir>/shown.jsonl. With no answer left,
// a dialog is answered no / cancelled / closed, so a test never hangs on one.
std::optional<json> canned_answer(const std::string& type, const json& options) {
  const char* dir = std::getenv("TAVLIO_TEST_DIALOG_DIR");
  // An unset or empty variable leaves even a test build with the real dialogs.
  if (!dir || !*dir) return std::nullopt;
  std::string base = dir;
  json shown = options.is_object() ? options : json::object();
  shown["type"] = type;
  // The temporary stream closes at the end of this statement, so the record is written out before
  // the answer is acted on.
  std::ofstream(base + "/shown.jsonl", std::ios::app) << shown.dump() << "\n";

  std::ifstream in(base + "/answers.json");
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad JSON gives a discarded value; so does the empty text read from a
  // missing file.
  json answers = json::parse(text.str(), nullptr, false);
  // An empty object, not nullopt: nullopt would bring up the real dialog, while here the callers'
  // defaults (no, cancelled) apply.
  if (answers.is_discarded() || !answers.is_array() || answers.empty()) return json::object();
  json answer = answers.front();
  answers.erase(answers.begin());
  // The rest goes to a temporary file that replaces the old one by rename, so a reader never meets
  // a half-written array. From [a, b] this call returns a and leaves [b].
  std::ofstream(base + "/answers.json.tmp") << answers.dump();
  std::rename((base + "/answers.json.tmp").c_str(), (base + "/answers.json").c_str());
  return answer;
}
#else
std::optional<json> canned_answer(const std::string&, const json&) { return std::nullopt; }
#endif

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

GtkWidget* make_message_dialog(GtkWindow* parent, const json& options, GtkButtonsType buttons) {
  // The message is an argument to "%s", so a percent sign in it is shown and not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(text_of(options, "kind")), buttons, "%s", text_of(options, "message").c_str());
  std::string title = text_of(options, "title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Tavlio" : title.c_str());
  // The locked main window is kept above other windows too; without the same hint the dialog could
  // end up beneath it.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

// The signal carries a single pointer, so the callable moves to the heap and belongs to the
// connection, which deletes it when the handler goes, even if no response ever came.
template <typename F>
void on_response(GtkWidget* dialog, F done) {
  auto* heap = new F(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto* fn = static_cast<F*>(data);
        (*fn)(GTK_WIDGET(d), response);
        // Destroyed only after the callback, which may still read from the widget, as the file
        // chooser's does.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      heap, [](gpointer data, GClosure*) { delete static_cast<F*>(data); }, GConnectFlags(0));
}

// Only A to Z change, whatever the locale; the bytes of a UTF-8 letter such as Å stay as they are.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// A file the chooser shows: not a delivery, and of one of the filter's extensions
// (any, when it names none). Folders are always shown.
gboolean offered_file(const GtkFileFilterInfo* info, gpointer data) {
  const auto* extensions = static_cast<const std::vector<std::string>*>(data);
  const char* name = info->filename ? info->filename : info->display_name;
  if (!name) return FALSE;
  // Folders are let through before the delivery test, so one whose name resembles a delivery can
  // still be opened.
  if (info->filename && g_file_test(info->filename, G_FILE_TEST_IS_DIR)) return TRUE;
  if (storage::is_delivered_file(name)) return FALSE;
  if (extensions->empty()) return TRUE;
  const std::string lower = lower_ascii(name);
  // For "a.pdf" (5 bytes) and ".pdf" (4) the comparison starts at byte 1 and matches. The strict
  // length test keeps the subtraction from wrapping around.
  for (const std::string& ext : *extensions)
    if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return TRUE;
  return FALSE;
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const json& options, OpenCallback done) {
  if (auto answer = canned_answer("open", options)) {
    json paths = answer->value("open", json());
    // No array under "open" means cancelled; an empty array is passed on as an empty choice.
    if (!paths.is_array()) return done(std::nullopt);
    std::vector<std::string> list;
    for (const json& p : paths)
      if (p.is_string()) list.push_back(p.get<std::string>());
    return done(list);
  }
  std::string title = text_of(options, "title", "Velg filer");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Avbryt",
                                                  GTK_RESPONSE_CANCEL, "_Åpne", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Modal: the keyboard grab of the locked main window passes keys on to a modal dialog only.
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // `options` must be an object here: unlike text_of, value() throws on other types, and on a
  // `multiple` that is not a boolean.
  gtk_file_chooser_set_select_multiple(chooser, options.value("multiple", false));
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Every filter also hides this program's deliveries: an earlier student's record
  // and Word document on the Desktop are not offered.
  json filters = options.contains("filters") && options["filters"].is_array() ? options["filters"] : json::array();
  if (filters.empty()) filters.push_back({{"name", "Filer"}});
  for (const json& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", std::string("Filer")).c_str());
    auto* extensions = new std::vector<std::string>;
    // Extensions come without their dot: "PDF" is kept as ".pdf", the lower-case form offered_file
    // compares with.
    for (const json& ext : f.value("extensions", json::array()))
      if (ext.is_string()) extensions->push_back("." + lower_ascii(ext.get<std::string>()));
    // The flags tell GTK which fields of the info to fill in, the two offered_file reads. The
    // filter owns the extension list and frees it through the last argument.
    gtk_file_filter_add_custom(filter, static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
                               offered_file, extensions,
                               [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
    gtk_file_chooser_add_filter(chooser, filter);
  }
  on_response(dialog, [done = std::move(done)](GtkWidget* d, int response) {
    // Closing the window gives a response of its own and counts as cancelled, just like the
    // button.
    if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
    std::vector<std::string> list;
    // Both the list and its strings are ours to free, hence g_free for each name once copied and
    // g_slist_free at the end.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* it = files; it; it = it->next) {
      list.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    done(list);
  });
  report_widget_texts(dialog);
  gtk_widget_show(dialog);
}

void ask_dialog(GtkWindow* parent, const json& options, AskCallback done) {
  if (auto answer = canned_answer("ask", options)) return done(answer->value("ask", false));
  GtkWidget* dialog = make_message_dialog(parent, options, GTK_BUTTONS_NONE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(options, "cancelLabel", "Avbryt").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(options, "okLabel", "OK").c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Only the OK button means yes; Escape or closing the window means no.
  on_response(dialog, [done = std::move(done)](GtkWidget*, int response) { done(response == GTK_RESPONSE_OK); });
  gtk_widget_show(dialog);
}

void message_dialog(GtkWindow* parent, const json& options, std::function<void()> done) {
  // Any canned answer will do, even the empty object, since a message has nothing to return.
  if (canned_answer("message", options)) return done();
  GtkWidget* dialog = make_message_dialog(parent, options, GTK_BUTTONS_OK);
  on_response(dialog, [done = std::move(done)](GtkWidget*, int) { done(); });
  gtk_widget_show(dialog);
}

}  // namespace tavlio::shell
