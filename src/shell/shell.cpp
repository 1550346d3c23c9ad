#include "shell/shell.h"

#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <iostream>
#include <sstream>

#include "config.h"
#include "platform/messages_language.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/early_keys.h"
#include "shell/file_stream.h"
#include "shell/lock_services.h"
#include "shell/lockdown.h"
#include "shell/popups.h"
#include "shell/screen_reader.h"
#include "shell/services.h"
#include "shell/start_report.h"
#include "shell/view_guards.h"

extern "C" const char tavlio_assets_start[];
extern "C" const char tavlio_assets_end[];

namespace tavlio::shell {
namespace {

void host_log(const std::string& line) {
  std::cout << config::kHostLogTag << line << '\n';
  std::cout.flush();
}

// ---- application context, built on its own thread with a large stack ----

struct ContextJob {
  App* app = nullptr;
  std::string error;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    auto app = std::make_unique<App>();
    std::string_view blob(tavlio_assets_start, static_cast<size_t>(tavlio_assets_end - tavlio_assets_start));
    auto assets = platform::AssetTable::parse(blob);
    if (!assets) throw std::runtime_error("the embedded asset table is damaged");
    app->assets = std::move(*assets);
    app->paths = platform::resolve_app_paths(config::kBundleId);
    storage::StorageContext storage = storage::make_storage_context(app->paths, host_log);
#ifdef TAVLIO_AUTOMATION
    // Test builds only: the end-to-end tests try profiles without installing them.
    if (const char* profile = g_getenv("TAVLIO_TEST_EXAM_PROFILE")) storage.exam_profile_path = profile;
    if (const char* ca = g_getenv("TAVLIO_TEST_DELIVERY_CA")) storage.delivery_ca_file = ca;
    // Test builds only: the tests serve popup pages from loopback hosts over http.
    if (const char* hosts = g_getenv("TAVLIO_TEST_POPUP_HOSTS")) {
      std::istringstream list(hosts);
      for (std::string host; list >> host;) storage.test_popup_hosts.push_back(host);
    }
#endif
    App* raw = app.get();
    ShellServices services;
    services.exit = [raw](int status) { run_on_main([raw, status] { request_exit(*raw, status); }); };
    // Popups are GTK windows: made on the main thread while the command thread waits.
    services.focus_popup = [raw](const std::string& label) {
      return run_on_main_and_wait<bool>([=] { return focus_popup(*raw, label); });
    };
    services.create_popup = [raw](const std::string& url, const std::string& label, const std::string& title) {
      return run_on_main_and_wait<CommandResult>([=] { return create_popup(*raw, url, label, title); });
    };
    app->host = std::make_unique<CommandHost>(std::move(storage), std::move(services), std::cout);
    app->host->read_access().allow_directory(app->paths.app_data);
    app->host->read_access().allow_directory(app->paths.cache);
    add_shell_services(*raw);
    add_lock_services(*raw);
    job->app = app.release();
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

App* build_app_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context, &job) != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::abort();
  }
  pthread_setname_np(thread, "app-context");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.app) {
    std::cerr << "Tavlio could not start: " << job.error << "\n";
    std::exit(101);
  }
  return job.app;
}

// ---- the program's own origin ----

bool is_own_origin(const char* uri) {
  static const std::string own_pages = std::string(config::kOrigin) + "/";
  return uri && (std::strcmp(uri, config::kOrigin) == 0 || g_str_has_prefix(uri, own_pages.c_str()));
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (serve_workspace_request(app, request)) return;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* path = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
  std::optional<platform::Asset> asset;
  if (is_own_origin(uri) && path) asset = app.assets.serve(path);
  g_free(path);
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", config::content_security_policy().c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// ---- the main view's guards ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // New windows: links meant for one are handed to the system by the page's opener script.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  // A reload, a history step or any other origin would throw the student's page away.
  bool refused = !is_own_origin(uri) || kind == WEBKIT_NAVIGATION_TYPE_RELOAD || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
                 kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (refused) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

// Middle-click pastes the PRIMARY selection; it never reaches the page.
gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer) { return event->button == 2; }

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  message_dialog(app.main_window, json{{"message", webkit_script_dialog_get_message(dialog)}}, [] {});
  return TRUE;
}

// For the start-up benchmark: one line on standard error when the page has loaded.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && g_getenv("TAVLIO_REPORT_LOAD")) std::cerr << "load-finished" << std::endl;
}

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

WebKitWebView* make_main_view(App& app, bool controlled_by_automation) {
  WebKitUserContentManager* contents = webkit_user_content_manager_new();
  attach_bridge(app, contents);
  report_input(contents);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef TAVLIO_AUTOMATION
  if (g_getenv("TAVLIO_CONSOLE_TO_STDOUT")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context, "user-content-manager",
                                            contents, "settings", settings, "website-policies", policies,
                                            "is-controlled-by-automation", controlled_by_automation, nullptr));
  g_object_unref(contents);
  g_object_unref(settings);
  g_object_unref(policies);

  guard_view(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  return view;
}

// A close request from outside (another program, the window manager) ends the program
// only outside a session; during one the window stays and the refusal is recorded.
gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer data) {
  if (refuse_close_request()) return TRUE;
  request_exit(*static_cast<App*>(data), 0);
  return TRUE;
}

constexpr const char* kCannotLockMessage =
    "Skjermen kan ikke holdes når den styres av Wayland, og da kan ingen skriveøkt starte. "
    "Logg inn i en X11-økt eller i eksamensøkten, og start Tavlio på nytt. Si fra til læreren.";

// Where the screen cannot be held the program says so and ends: no session starts unlocked.
[[noreturn]] void refuse_to_run_unlocked(const std::string& reason) {
  std::cerr << "Tavlio: cannot lock the screen: " << reason << "\n";
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "Tavlio kan ikke låse skjermen her");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kCannotLockMessage);
  gtk_window_set_title(GTK_WINDOW(dialog), "Tavlio");
  gtk_dialog_run(GTK_DIALOG(dialog));
  std::exit(3);
}

void set_window_icon(App& app, GtkWindow* window) {
  auto png = app.assets.read("/icons/128x128.png");
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr))
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
}

// The main window with its view, locked before the first event is handled. `first_page`
// (none when WebDriver loads the page) starts loading as soon as the window can hold
// early keys: starting the web process is most of the start, and it runs meanwhile.
void open_main_window(App& app, WebKitWebView* view, const char* first_page) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  hold_keys_until_page_ready(window, view);
  if (first_page) webkit_web_view_load_uri(view, first_page);

  gtk_widget_set_name(window, config::kMainWindowLabel);
  gtk_window_set_role(GTK_WINDOW(window), config::kMainWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window), config::kMainWindowTitle);
  set_window_icon(app, GTK_WINDOW(window));
  gtk_window_set_default_size(GTK_WINDOW(window), config::kMainWindowWidth, config::kMainWindowHeight);
  // Stays resizable: a window manager pins a non-resizable window at its size
  // instead of covering the screen.
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_close_request), &app);
  app.main_window = GTK_WINDOW(window);
  app.main_view = view;
  follow_screen_reader(view);

  std::string error = lock_main_window(app);
  if (!error.empty()) {
    // The page that began loading goes before the refusal's dialog runs the main loop.
    gtk_widget_destroy(window);
    app.main_window = nullptr;
    app.main_view = nullptr;
    refuse_to_run_unlocked(error);
  }
  report_window_shown(window);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

#ifdef TAVLIO_AUTOMATION
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (app.main_view) return app.main_view;
  WebKitWebView* view = make_main_view(app, true);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) { request_exit(*static_cast<App*>(d), 0); }), &app);
  open_main_window(app, view, nullptr);
  return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config::kProductName);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}
#endif

// No debugging door, whatever the student's own environment or settings say: GTK's
// interactive inspector (GTK_DEBUG, or its key binding from a user setting) can hide
// the main window and edit every widget, and modules named in the environment would
// run their code inside the program. The web process inherits the cleaned environment.
constexpr const char* kClearedEnvironment[] = {"GTK_DEBUG", "GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_DATA_PREFIX"};

void close_debugging_doors() {
  for (const char* name : kClearedEnvironment) g_unsetenv(name);
}

gboolean refuse_debugging(GtkWindow*, gboolean, gpointer) { return FALSE; }

void refuse_inspector_binding() {
  g_signal_override_class_handler("enable-debugging", GTK_TYPE_WINDOW, G_CALLBACK(refuse_debugging));
}

bool wants_automation(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

}  // namespace

void request_exit(App& app, int status) {
  app.exit_status = status;
  gtk_main_quit();
}

int run(int argc, char** argv) {
#ifdef TAVLIO_AUTOMATION
  const bool automation = wants_automation(argc, argv);
#else
  // Either variable would open the page to remote control.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  const bool automation = false;
  (void)wants_automation;
#endif
  close_debugging_doors();
  // An input method could insert its clipboard history as typed text.
  g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);

  App* app = build_app_context();
  gtk_init(&argc, &argv);
  // The toolkit's own texts (file chooser, dialog buttons) in Norwegian, whatever the platform locale.
  if (std::string e = platform::use_messages_language("nb"); !e.empty()) host_log(e);
  refuse_inspector_binding();

  app->web_context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(app->web_context, config::kScheme, serve_asset, app, nullptr);
  g_signal_connect(app->web_context, "download-started", G_CALLBACK(on_download), nullptr);

  if (automation) {
#ifdef TAVLIO_AUTOMATION
    webkit_web_context_set_automation_allowed(app->web_context, TRUE);
    g_signal_connect(app->web_context, "automation-started", G_CALLBACK(on_automation_started), app);
#endif
  } else {
    WebKitWebView* view = make_main_view(*app, false);
    open_main_window(*app, view, (std::string(config::kOrigin) + "/" + config::kMainWindowEntry).c_str());
  }

  gtk_main();
  // Nothing is saved or cleaned up at exit: the recovery file stays for the next start.
  std::cout.flush();
  fflush(nullptr);
  _exit(app->exit_status);
}

}  // namespace tavlio::shell
