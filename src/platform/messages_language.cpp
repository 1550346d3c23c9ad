/*
 * Changes the process in two steps, the message locale first and LANGUAGE second, and stops at the
 * first that fails.
 */
#include "platform/messages_language.h"

#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

namespace tavlio::platform {

std::string messages_locale_for(const std::string& current) {
  if (current.empty() || current == "C" || current == "POSIX") return "C.UTF-8";
  return current;
}

std::string use_messages_language(const std::string& language) {
  // With a null locale, setlocale only reports the current one; "C" then becomes "C.UTF-8", while
  // "nb_NO.UTF-8" is kept.
  const char* current = setlocale(LC_MESSAGES, nullptr);
  const std::string wanted = messages_locale_for(current ? current : "");
  if (!setlocale(LC_MESSAGES, wanted.c_str())) return "Cannot use the message locale " + wanted;
  if (setenv("LANGUAGE", language.c_str(), 1) != 0) return "Cannot set LANGUAGE";
  // A directory without catalogues: the C library's messages stay as written.
  bindtextdomain("libc", "/nonexistent");
  return "";
}

}  // namespace tavlio::platform
