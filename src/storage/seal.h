#pragma once
// The delivery seal and the record's file name, shared by export and by the
// teacher's checker so both compute them the same way.
//
// Seal: SHA-256 over the seal constant, then `content`, then the expanded edit
// log, without separators, as 64 lower-case hexadecimal digits.
#include <string>
#include <string_view>

#include "platform/sha256.h"

namespace tavlio::storage {

class DeliverySeal {
 public:
  DeliverySeal();  // starts with the seal constant
  // Feed `content`, then the log, piece by piece.
  void add(std::string_view bytes) { sha_.update(bytes); }
  // Call once, after the last piece.
  std::string hex_digest() { return sha_.hex_digest(); }

 private:
  platform::Sha256 sha_;
};

inline constexpr std::size_t kShortSealLength = 12;
inline constexpr std::size_t kMaxFileNameBytes = 255;
inline constexpr std::string_view kLongestExtension = ".tavlio";

// The student's name as the start of a file name, followed by "_Oppgave_" and
// the short seal: spaces and "/" become "_" (control characters and leading dots
// too, so the name is usable and not hidden). A name too long for a file name is
// shortened at a whole character; the seal part is always whole.
std::string delivery_base_name(const std::string& name, const std::string& short_seal);

}  // namespace tavlio::storage
