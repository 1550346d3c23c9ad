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
  // A file name has at most 255 bytes: the name part gives way, at a whole
  // character, so that the seal part and the longest extension always fit.
  const std::string tail = "_Oppgave_" + short_seal;
  const std::size_t room = kMaxFileNameBytes - kLongestExtension.size() - tail.size();
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xc0) == 0x80) --cut;
    base.resize(cut);
  }
  return base + tail;
}

}  // namespace tavlio::storage
