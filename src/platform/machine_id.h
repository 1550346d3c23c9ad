#pragma once
// The computer's stable identifier, the same text on every run and for every user.
#include <string>

namespace tavlio::platform {

// The first line of the machine-id file (systemd's /etc/machine-id), without
// surrounding white space; empty when it cannot be read or is empty.
std::string read_machine_id(const std::string& path = "/etc/machine-id");

}  // namespace tavlio::platform
