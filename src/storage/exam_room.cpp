/*
 * Loads the exam profile for the page and keeps the exam's end time in a small text file under the
 * app data directory. Loading goes from file checks to parsing, then through profile_fault, and
 * only a profile with no fault gets its digest and a delivery entry cut down for the page.
 * Messages about the profile are in Norwegian. The end time is checked when saved and stored as
 * bare text, so loading it needs little more than reading one line.
 */
#include "storage/exam_room.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "delivery/delivery_profile.h"
#include "platform/atomic_file.h"
#include "platform/sha256.h"
#include "platform/teacher_code.h"

namespace tavlio::storage {
namespace {

// Inclusive limit: a file of 65536 bytes is read, one of 65537 is refused before it is opened.
constexpr std::uintmax_t kMaxProfileBytes = 64 * 1024;
constexpr const char* kEndTimeFile = "end-time.txt";

// Used twice in profile_fault, as permitted keys and as required booleans, so a key added here
// becomes mandatory in every profile.
const char* const kAidKeys[] = {"spellCheck", "prediction", "dictionary", "readAloud"};
const char* const kLanguages[] = {"nb", "nn", "en", "de", "fr", "es"};

std::string quoted(const std::string& key) { return "«" + key + "»"; }

// The first fault of a parsed profile, or empty when it is valid.
std::string profile_fault(const json& profile) {
  if (!profile.is_object()) return "Eksamensprofilen må være et JSON-objekt.";
  // Unknown keys are refused before missing ones are looked for, so a misspelt "spellcheck" is
  // reported by its own name rather than as a missing "spellCheck".
  for (const auto& [key, value] : profile.items()) {
    bool known = key == "name" || key == "sites" || key == "languages";
    known = known || key == "delivery";
    for (const char* aid : kAidKeys) known = known || key == aid;
    known = known || key == "teacherCode";  // optional
    if (!known) return "Eksamensprofilen har en ukjent nøkkel: " + quoted(key) + ".";
  }
  // The contains tests must come before the lookups: operator[] on a const json object requires
  // the key to exist.
  if (!profile.contains("name")) return "Eksamensprofilen mangler " + quoted("name") + ".";
  const json& name = profile["name"];
  if (!name.is_string() || name.get<std::string>().find_first_not_of(" \t") == std::string::npos)
    return "Eksamensprofilen: " + quoted("name") + " må være en tekst som ikke er tom.";
  for (const char* aid : kAidKeys) {
    if (!profile.contains(aid)) return "Eksamensprofilen mangler " + quoted(aid) + ".";
    if (!profile[aid].is_boolean()) return "Eksamensprofilen: " + quoted(aid) + " må være true eller false.";
  }
  if (!profile.contains("sites")) return "Eksamensprofilen mangler " + quoted("sites") + ".";
  if (!profile["sites"].is_array()) return "Eksamensprofilen: " + quoted("sites") + " må være en liste med adresser.";
  for (const json& site : profile["sites"])
    if (!site.is_string()) return "Eksamensprofilen: " + quoted("sites") + " må være en liste med adresser.";
  if (!profile.contains("languages")) return "Eksamensprofilen mangler " + quoted("languages") + ".";
  const json& languages = profile["languages"];
  if (!languages.is_array() || languages.empty())
    return "Eksamensprofilen: " + quoted("languages") + " må være en liste med minst ett språk.";
  for (const json& language : languages) {
    bool known = false;
    // is_string comes first because get<std::string>() throws on another type; a number in the
    // list thus ends as an unknown language.
    for (const char* code : kLanguages) known = known || (language.is_string() && language.get<std::string>() == code);
    if (!known) return "Eksamensprofilen: ukjent språk i " + quoted("languages") + ": " + language.dump() + ".";
  }
  if (profile.contains("teacherCode") &&
      (!profile["teacherCode"].is_string() || !platform::is_teacher_code_hash(profile["teacherCode"].get<std::string>())))
    return "Eksamensprofilen: " + quoted("teacherCode") +
           " må være en hash laget med «tavlio --hash-teacher-code», aldri selve koden.";
  if (profile.contains("delivery")) return delivery::delivery_setting_fault(profile["delivery"]);
  return {};
}

}  // namespace

CommandResult load_exam_profile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before ec, since a missing path may set ec as well, and having no profile is a null
  // result rather than an error.
  if (status.type() == std::filesystem::file_type::not_found) return nothing();
  const std::string where = "Eksamensprofilen " + path.string();
  if (ec || !std::filesystem::is_regular_file(status)) return CommandResult::fail(where + " kan ikke leses.");
  if (std::filesystem::file_size(path, ec) > kMaxProfileBytes || ec) return CommandResult::fail(where + " er for stor.");
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) return CommandResult::fail(where + " kan ikke leses.");
  const std::string text = bytes.str();
  // With exceptions turned off, bad JSON, an empty file included, comes back as a discarded value.
  json profile = json::parse(text, nullptr, false);
  if (profile.is_discarded()) return CommandResult::fail(where + " er ikke gyldig JSON.");
  if (std::string fault = profile_fault(profile); !fault.empty()) return CommandResult::fail(fault);
  platform::Sha256 digest;
  digest.update(text);
  // Added after validation, because profile_fault would refuse "digest" as an unknown key. It
  // covers the raw file text, so a change of spacing or of the delivery entry changes it too.
  profile["digest"] = digest.hex_digest();
  // The page only learns that deliveries go to the school, and where; the host sends them.
  if (profile.contains("delivery")) profile["delivery"] = delivery::delivery_setting_for_page(profile["delivery"]);
  return CommandResult::ok(std::move(profile));
}

CommandResult save_end_time(const StorageContext& ctx, const std::string& end_time) {
  const auto file = ctx.app_data_dir / kEndTimeFile;
  if (end_time.empty()) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return nothing();
  }
  // The order matters: the length test keeps the indexing in range, and the digit tests ensure
  // stoi gets numbers. "09:30" passes, "9:30" fails on length and "24:00" fails because 24 is not
  // below 24.
  const bool well_formed = end_time.size() == 5 && end_time[2] == ':' && std::isdigit(end_time[0]) && std::isdigit(end_time[1]) &&
                           std::isdigit(end_time[3]) && std::isdigit(end_time[4]) && std::stoi(end_time.substr(0, 2)) < 24 &&
                           std::stoi(end_time.substr(3, 2)) < 60;
  if (!well_formed) return CommandResult::fail("Invalid end time: " + end_time);
  std::error_code ec;
  std::filesystem::create_directories(ctx.app_data_dir, ec);
  if (std::string error = platform::write_file_atomically(file, end_time); !error.empty()) return CommandResult::fail(error);
  return nothing();
}

CommandResult load_end_time(const StorageContext& ctx) {
  std::ifstream in(ctx.app_data_dir / kEndTimeFile, std::ios::binary);
  std::string text;
  // A missing file, an empty one or a first line of another length all count as no end time.
  if (!in || !std::getline(in, text) || text.size() != 5) return nothing();
  return CommandResult::ok(text);
}

}  // namespace tavlio::storage
