/*
 * Registers the commands that begin and end a lock session, both answered at once on the main
 * queue, since the lock works through GTK and X11.
 */
#include "shell/lock_services.h"

#include "shell/app.h"
#include "shell/lockdown.h"

namespace tavlio::shell {

using core::Args;
using core::Kind;
using core::Queue;
using core::Type;

void add_lock_services(App& app) {
  core::Registry& registry = app.host->registry();
  registry.add(
      {"lock.begin", Kind::Service, {{"resumed", Type::Boolean, false}}, Queue::Main, core::answer_now([](const Args& args) {
         // A `resumed` that is missing or not a boolean counts as a fresh start.
         const json& resumed = args.object().value("resumed", json(false));
         return CommandResult::ok(begin_lock_session(resumed.is_boolean() && resumed.get<bool>()));
       })});
  registry.add({"lock.end", Kind::Service, {}, Queue::Main, core::answer_now([](const Args&) {
                  return CommandResult::ok(end_lock_session());
                })});
}

}  // namespace tavlio::shell
