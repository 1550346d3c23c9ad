/*
 * Validates the exam profile's delivery setting, reduces it to what the page may see, and reads it
 * from disk as an upload target. Reading from disk runs the same validation first, so the lookups
 * after it can count on the setting's keys and types.
 */
#include "delivery/delivery_profile.h"

#include "platform/atomic_file.h"

namespace tavlio::delivery {

std::string delivery_setting_fault(const json& value) {
  const std::string key = "Eksamensprofilen: «delivery»";
  if (!value.is_object()) return key + " må være et objekt med «url».";
  for (const auto& [name, member] : value.items()) {
    if (name != "url" && name != "user" && name != "password") return key + " har en ukjent nøkkel: «" + name + "».";
    if (!member.is_string()) return key + ": «" + name + "» må være en tekst.";
  }
  if (!value.contains("url")) return key + " mangler «url».";
  // The loop above has shown each member to be a string, so this read cannot throw on its type.
  if (std::string problem = folder_url_problem(value["url"].get<std::string>()); !problem.empty())
    return key + ": adressen må være https://… uten brukernavn eller passord i seg.";
  if (value.contains("password") && !value.contains("user")) return key + ": «password» krever «user».";
  return {};
}

json delivery_setting_for_page(const json& value) { return {{"url", value.value("url", "")}}; }

Result<DavTarget> delivery_target_from_profile(const std::filesystem::path& profile_path) {
  using R = Result<DavTarget>;
  std::string text;
  if (std::string e = platform::read_whole_file(profile_path, text); !e.empty())
    return R::fail("the exam profile cannot be read");
  // With exceptions off, broken JSON becomes a discarded value, which is not an object and so
  // gives the same error as a missing key.
  const json profile = json::parse(text, nullptr, false);
  if (!profile.is_object() || !profile.contains("delivery")) return R::fail("the exam profile names no delivery folder");
  const json& value = profile["delivery"];
  if (!delivery_setting_fault(value).empty()) return R::fail("the exam profile's delivery setting is not valid");
  DavTarget target;
  target.folder_url = value["url"].get<std::string>();
  // User and password are optional; without them the target carries empty strings.
  target.user = value.value("user", "");
  target.password = value.value("password", "");
  return R::ok(std::move(target));
}

}  // namespace tavlio::delivery
