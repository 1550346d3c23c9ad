#include "config.h"

#include <array>

namespace tavlio::config {

const std::string kRecoverySalt = TAVLIO_RECOVERY_SALT;
const std::string kFallbackMachineId = TAVLIO_FALLBACK_MACHINE_ID;
const std::string kSealConstant = TAVLIO_SEAL_CONSTANT;
const std::string kUiLogTag = std::string(TAVLIO_UI_LOG_TAG) + " ";
const std::string kHostLogTag = std::string(TAVLIO_HOST_LOG_TAG) + " ";
const char* const kExamProfilePath = TAVLIO_EXAM_PROFILE;

std::string content_security_policy() {
  // No frames at all (frame-src 'none'): the page never embeds one, and the navigation
  // policy would refuse any other origin anyway. media-src carries read-aloud's blob: audio.
  const std::array<const char*, 7> directives = {
      "default-src 'self'",
      "script-src 'self' 'unsafe-inline' blob:",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' blob: data:",
      "connect-src 'self' blob: app: http://app.localhost https://app.localhost",
      "media-src 'self' blob:",
      "frame-src 'none'",
  };
  std::string policy;
  for (const char* d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

}  // namespace tavlio::config
