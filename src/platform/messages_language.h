#pragma once
// The language of the toolkit's own texts (the file chooser, dialog buttons),
// chosen by the program instead of the platform's locale.
#include <string>

namespace tavlio::platform {

// The message locale under which the C library's gettext reads LANGUAGE:
// the current one, except "C" and "POSIX", for which gettext ignores LANGUAGE
// and which become "C.UTF-8" (built into the C library, always there).
std::string messages_locale_for(const std::string& current);

// Makes the texts of every message catalogue in this process come in
// `language` where a translation is installed: LANGUAGE in the environment and
// this process's message locale (not the environment's, so numbers, dates and
// the web page keep the platform's locale). The C library's own texts (system
// error messages, which go into English log lines) stay untranslated. Call
// after the toolkit has set the locale. Returns an error text, or "".
std::string use_messages_language(const std::string& language);

}  // namespace tavlio::platform
