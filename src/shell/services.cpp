#include "shell/services.h"

#include <gio/gio.h>

#include <iostream>

#include "config.h"
#include "shell/dialogs.h"
#include "storage/delivery_files.h"
#include "storage/exam_policy.h"

namespace tavlio::shell {
namespace {

using core::Args;
using core::Kind;
using core::Queue;
using core::Reply;
using core::Type;

// Whether `url` lies under `site`: the same scheme, host and port, and a path that
// begins with the site's path ("https://www.ordnett.no/" allows no other host that
// merely begins the same way).
bool under_site(const std::string& url, const std::string& site) {
  GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  GUri* s = g_uri_parse(site.c_str(), G_URI_FLAGS_NONE, nullptr);
  bool under = u && s && g_uri_get_host(u) && g_uri_get_host(s) &&
               g_ascii_strcasecmp(g_uri_get_scheme(u), g_uri_get_scheme(s)) == 0 &&
               g_ascii_strcasecmp(g_uri_get_host(u), g_uri_get_host(s)) == 0 && g_uri_get_port(u) == g_uri_get_port(s) &&
               g_str_has_prefix(g_uri_get_path(u), g_uri_get_path(s));
  if (u) g_uri_unref(u);
  if (s) g_uri_unref(s);
  return under;
}

// Under an exam profile the system's browser opens only the profile's sites: any
// other address would take the student to the web the profile shuts out. A profile
// that cannot be read allows nothing.
bool allowed_by_profile(const std::filesystem::path& profile_path, const std::string& url) {
  auto profile = storage::load_school_exam_profile(profile_path);
  if (!profile) return false;
  if (profile.value().is_null()) return true;
  for (const json& site : profile.value()["sites"])
    if (under_site(url, site.get<std::string>())) return true;
  return false;
}

// Only what a browser hands to the system for a link meant for a new window.
CommandResult open_with_system(const std::string& url, const std::filesystem::path& profile_path) {
  bool allowed = false;
  for (const char* scheme : {"http:", "https:", "mailto:", "tel:"}) allowed = allowed || g_str_has_prefix(url.c_str(), scheme);
  if (!allowed || !allowed_by_profile(profile_path, url)) return CommandResult::fail("Invalid URL: " + url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return CommandResult::fail(message);
  }
  return nothing();
}

}  // namespace

// Each dialog reads its own options (title, kind, labels, filters) from the object the
// page sent; the registry checks the keys every dialog needs.
void add_shell_services(App& app) {
  core::Registry& registry = app.host->registry();
  App* a = &app;
  registry.add({"dialog.open",
                Kind::Service,
                {{"multiple", Type::Boolean, false}},
                Queue::Main,
                [a](const Args& args, const Reply& reply) {
                  open_file_dialog(a->main_window, args.object(), [a, reply](std::optional<std::vector<std::string>> paths) {
                    if (!paths) return reply(nothing());
                    // A picked file may be read by the page, and only such a file outside the program's folders;
                    // never one of this program's deliveries (an earlier student's work on a shared account).
                    std::vector<std::string> allowed;
                    for (const std::string& path : *paths) {
                      if (storage::is_delivered_file(path)) {
                        std::cout << config::kHostLogTag << "Picked file refused (a delivery of this program): " << path
                                  << std::endl;
                        continue;
                      }
                      a->host->read_access().allow_file(path);
                      allowed.push_back(path);
                    }
                    reply(CommandResult::ok(allowed));
                  });
                }});
  registry.add({"dialog.ask", Kind::Service, {{"message", Type::Text}}, Queue::Main, [a](const Args& args, const Reply& reply) {
                  ask_dialog(a->main_window, args.object(), [reply](bool yes) { reply(CommandResult::ok(yes)); });
                }});
  registry.add(
      {"dialog.message", Kind::Service, {{"message", Type::Text}}, Queue::Main, [a](const Args& args, const Reply& reply) {
         message_dialog(a->main_window, args.object(), [reply] { reply(nothing()); });
       }});
  registry.add({"opener.open", Kind::Service, {{"url", Type::Text}}, Queue::Main, core::answer_now([a](const Args& args) {
                  return open_with_system(args.text("url"), a->host->storage().exam_profile_path);
                })});
}

}  // namespace tavlio::shell
