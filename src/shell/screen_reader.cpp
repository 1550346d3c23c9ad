#include "shell/screen_reader.h"

#include <gio/gio.h>

#include <string>

namespace tavlio::shell {
namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kFlag = "ScreenReaderEnabled";

struct Watch {
  WebKitWebView* view = nullptr;
  bool running = false;
};

void tell_page(Watch& watch) {
  std::string script = std::string("window.__tavlioScreenReader = ") + (watch.running ? "true" : "false") +
                       "; window.dispatchEvent(new CustomEvent('tavlio-screen-reader', "
                       "{ detail: { running: window.__tavlioScreenReader } }));";
  webkit_web_view_evaluate_javascript(watch.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void read_flag(Watch& watch, GDBusProxy* proxy) {
  GVariant* value = g_dbus_proxy_get_cached_property(proxy, kFlag);
  bool running = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  if (running == watch.running) return;
  watch.running = running;
  tell_page(watch);
}

void on_properties_changed(GDBusProxy* proxy, GVariant*, GStrv, gpointer data) { read_flag(*static_cast<Watch*>(data), proxy); }

// A page loaded later (the first load, or WebDriver's) learns the state as well.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) tell_page(*static_cast<Watch*>(data));
}

void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (!proxy) return;  // no session bus: nothing to follow
  g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(on_properties_changed), watch);
  read_flag(*watch, proxy);
  // The proxy lives as long as the process: the view is the main one.
}

}  // namespace

void follow_screen_reader(WebKitWebView* view) {
  auto* watch = new Watch{view, false};  // lives as long as the main view, i.e. the process
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE, nullptr, kBusName, kBusPath, kStatusInterface, nullptr,
                           on_proxy, watch);
}

}  // namespace tavlio::shell
