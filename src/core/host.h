#pragma once
// The host core: the registry filled with the host's own rows (every bridge command,
// the file reader and read-aloud) and what those rows need. Knows nothing of GTK or
// WebKit; the shell adds its window services to the same registry.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/registry.h"
#include "delivery/delivery_service.h"
#include "platform/read_access.h"
#include "result.h"
#include "storage/exam_policy.h"
#include "storage/storage.h"

namespace tavlio {

// What only the window shell can do, handed to the core at start.
struct ShellServices {
  std::function<void(int status)> exit;
  // Brings the popup with this identity forward; false when there is none.
  std::function<bool(const std::string& window_label)> focus_popup;
  // Opens a new popup window; the shell's message on failure.
  std::function<CommandResult(const std::string& url, const std::string& window_label, const std::string& title)> create_popup;
};

class CommandHost {
 public:
  CommandHost(storage::StorageContext storage, ShellServices shell, std::ostream& out);
  CommandHost(const CommandHost&) = delete;
  CommandHost& operator=(const CommandHost&) = delete;

  // Runs one bridge command to completion on the calling thread. `args` is the
  // request's argument object (null when the page sent none). Never throws.
  CommandResult dispatch(const std::string& name, const json& args);
  // The same for a service row (`fs.readFile`, `speech.voices`, ...).
  CommandResult call_service(const std::string& name, const json& args);

  core::Registry& registry() { return registry_; }
  // Sends deliveries to the school's folder; null when the profile names none.
  delivery::DeliveryService* delivery() { return delivery_.get(); }
  const storage::StorageContext& storage() const { return storage_; }
  // Files the page may read: the program's directories and what the student picked.
  platform::ReadAccess& read_access() { return read_access_; }
  // What the school's exam profile allows, read once at start and enforced by the host.
  const storage::ExamPolicy& exam_policy() const { return exam_policy_; }

 private:
  void add_commands();
  void add_services();
  void start_delivery();
  CommandResult call_now(core::Kind kind, const std::string& name, const json& args);

  storage::StorageContext storage_;
  ShellServices shell_;
  std::ostream& out_;
  platform::ReadAccess read_access_;
  core::Registry registry_;
  std::unique_ptr<delivery::DeliveryService> delivery_;
  CommandResult exam_profile_;  // as the page is told it
  storage::ExamPolicy exam_policy_;
};

// A popup window's identity: the label with every "." replaced by "_".
std::string popup_window_label(const std::string& label);

// True for an absolute http or https address with a host.
bool is_absolute_web_url(const std::string& url);

}  // namespace tavlio
