#pragma once
// The page's door to the lock's session: `lock.begin` at "Start" (and after a failed
// delivery, with `resumed`), `lock.end` when the delivery is done.
namespace tavlio::shell {

struct App;

void add_lock_services(App& app);

}  // namespace tavlio::shell
