// The toolkit's texts in Norwegian whatever the platform locale: which message
// locale lets gettext read LANGUAGE, and what changes in a process that uses it.
#include "platform/messages_language.h"

#include <gtest/gtest.h>
#include <libintl.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavlio::platform {
namespace {

TEST(MessagesLanguage, ChoosesALocaleUnderWhichLanguageIsRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"C", "C.UTF-8"},       {"POSIX", "C.UTF-8"},           {"", "C.UTF-8"},
      {"C.UTF-8", "C.UTF-8"}, {"en_US.UTF-8", "en_US.UTF-8"}, {"nb_NO.UTF-8", "nb_NO.UTF-8"},
  };
  for (const auto& [current, expected] : cases) EXPECT_EQ(messages_locale_for(current), expected) << current;
}

// In a child process: the locale and environment are the whole process's.
TEST(MessagesLanguage, ToolkitTextsNorwegianSystemErrorsAndNumbersUnchanged) {
  if (!std::filesystem::exists("/usr/share/locale/nb/LC_MESSAGES/gtk30.mo"))
    GTEST_SKIP() << "GTK's Norwegian translations are not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("LANGUAGE");
        setlocale(LC_ALL, "C");
        bindtextdomain("gtk30", "/usr/share/locale");
        bind_textdomain_codeset("gtk30", "UTF-8");
        bool english_before = std::strcmp(dgettext("gtk30", "Other Locations"), "Other Locations") == 0;
        std::string error = use_messages_language("nb");
        bool ok = english_before && error.empty() && std::strcmp(dgettext("gtk30", "Other Locations"), "Andre lokasjoner") == 0 &&
                  std::strcmp(dgettext("gtk30", "_Cancel"), "_Avbryt") == 0 &&
                  std::strcmp(std::strerror(ENOENT), "No such file or directory") == 0 &&
                  std::strcmp(setlocale(LC_NUMERIC, nullptr), "C") == 0 && std::strcmp(setlocale(LC_CTYPE, nullptr), "C") == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavlio::platform
