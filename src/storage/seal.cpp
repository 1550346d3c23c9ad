#include "storage/seal.h"

#include "config.h"

namespace tavlio::storage {

DeliverySeal::DeliverySeal() { sha_.update(config::kSealConstant); }

std::string delivery_base_name(const std::string& name, const std::string& short_seal) {
  std::string base;
  bool leading = true;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool replace = c == ' ' || c == '/' || u < 0x20 || u == 0x7f || (leading && c == '.');
    if (c != '.') leading = false;
    base += replace ? '_' : c;
  }
  return base + "_Oppgave_" + short_seal;
}

}  // namespace tavlio::storage
