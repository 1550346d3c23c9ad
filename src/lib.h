#pragma once
// The host core: the command table and its dispatcher. Knows nothing of GTK or
// WebKit; the shell hands it requests and gets back JSON or an error text.
#include <functional>
#include <ostream>
#include <string>

#include "result.h"
#include "storage/storage.h"

namespace tavlio {

// What only the window shell can do, handed to the core at start.
struct ShellServices {
  std::function<void(int status)> exit;
  // Brings the popup with this identity forward; false when there is none.
  std::function<bool(const std::string& window_label)> focus_popup;
  // Opens a new popup window; the shell's message on failure.
  std::function<CommandResult(const std::string& url, const std::string& window_label,
                              const std::string& title)>
      create_popup;
};

class CommandHost {
 public:
  CommandHost(storage::StorageContext storage, ShellServices shell, std::ostream& out);

  // Runs one request to completion. `args` is the request's argument object (null
  // when the page sent none). Never throws: every failure is an error text.
  CommandResult dispatch(const std::string& name, const json& args);

  const storage::StorageContext& storage() const { return storage_; }

 private:
  CommandResult log_to_terminal(const std::string& msg);
  CommandResult open_popup(const std::string& url, const std::string& label);

  storage::StorageContext storage_;
  ShellServices shell_;
  std::ostream& out_;
};

// A popup window's identity: the label with every "." replaced by "_".
std::string popup_window_label(const std::string& label);

// True for an absolute http or https address with a host.
bool is_absolute_web_url(const std::string& url);

}  // namespace tavlio
