/*
 * Builds exam policies, from built-in values or a profile's JSON, and decides which addresses a
 * pop-up may go to under one. It also guards the school's profile: the file is loaded only after
 * its ownership and write permissions, and those of the folders it lies in, have been checked.
 * User-facing faults are in Norwegian, and an empty text means no fault was found.
 */
#include "storage/exam_policy.h"

#include "storage/exam_room.h"
#include "storage/storage_common.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool is_https(const std::string& url) { return starts_with(ascii_lower(url.substr(0, 8)), "https://"); }

// Matches the host itself or a subdomain. For "example.org", "a.example.org" passes, but
// "notexample.org" does not, as the character before the match must be a dot. An empty `allowed`,
// from a site without a readable host, matches nothing.
bool host_within(const std::string& host, const std::string& allowed) {
  if (allowed.empty()) return false;
  return host == allowed ||
         (host.size() > allowed.size() && host.compare(host.size() - allowed.size(), allowed.size(), allowed) == 0 &&
          host[host.size() - allowed.size() - 1] == '.');
}

}  // namespace

ExamPolicy default_exam_policy() {
  ExamPolicy policy;
  policy.sites = {TAVLIO_ORDNETT_URL, TAVLIO_CLARIFY_URL};
  return policy;
}

ExamPolicy closed_exam_policy() {
  ExamPolicy policy;
  policy.spell_check = policy.prediction = policy.dictionary = policy.read_aloud = false;
  return policy;
}

// Starts from the closed policy, so an aid is on only if the profile says so with a JSON true; a
// missing key, 1 or "true" leaves it off. Entries in "sites" that are not strings are skipped.
ExamPolicy exam_policy_of(const json& profile) {
  ExamPolicy policy = closed_exam_policy();
  auto flag = [&](const char* key) { return profile.contains(key) && profile[key].is_boolean() && profile[key].get<bool>(); };
  policy.spell_check = flag("spellCheck");
  policy.prediction = flag("prediction");
  policy.dictionary = flag("dictionary");
  policy.read_aloud = flag("readAloud");
  if (profile.contains("teacherCode") && profile["teacherCode"].is_string())
    policy.teacher_code_hash = profile["teacherCode"].get<std::string>();
  if (profile.contains("sites") && profile["sites"].is_array())
    for (const json& site : profile["sites"])
      if (site.is_string()) policy.sites.push_back(site.get<std::string>());
  return policy;
}

std::string url_host(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return {};
  std::size_t start = scheme_end + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);  // user:password@
  // A bracketed IPv6 address has colons of its own, so it is taken before the port is cut. Without
  // a closing bracket, npos + 1 wraps to 0 and the host is empty.
  if (!authority.empty() && authority.front() == '[') return ascii_lower(authority.substr(0, authority.find(']') + 1));
  if (std::size_t colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
  while (!authority.empty() && authority.back() == '.') authority.pop_back();
  return ascii_lower(authority);
}

// Plain http is open only to hosts listed exactly in test_hosts; https goes by the sites,
// subdomains included. Sites that are not https themselves are passed over.
bool popup_navigation_allowed(const ExamPolicy& policy, const std::string& url) {
  const std::string host = url_host(url);
  if (host.empty()) return false;
  if (starts_with(ascii_lower(url.substr(0, 7)), "http://"))
    return std::find(policy.test_hosts.begin(), policy.test_hosts.end(), host) != policy.test_hosts.end();
  if (!is_https(url)) return false;
  for (const std::string& site : policy.sites) {
    if (!is_https(site)) continue;
    std::string allowed = url_host(site);
    if (host_within(host, allowed)) return true;
    if (starts_with(allowed, "www.") && host_within(host, allowed.substr(4))) return true;
  }
  return false;
}

std::string profile_file_fault(const fs::path& path) {
  const std::string where = "Eksamensprofilen " + path.string();
  const std::string fix = " Skolens IT må installere den som root og skrivebeskyttet (chown root:root, chmod 644).";
  // Every link on the way, then the file, then its folders up to the root.
  fs::path current = path.is_absolute() ? path : fs::absolute(path);
  // The limit ends the walk when links point in a circle; the stat after the loop then fails.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return where + " kan ikke leses.";
    if (!S_ISLNK(st.st_mode)) break;
    // Whoever owns a link can point it elsewhere, so the owner of the final file alone is not
    // enough.
    if (st.st_uid != 0) return where + " nås gjennom en snarvei (symbolsk lenke) som ikke eies av root, og brukes ikke." + fix;
    std::error_code ec;
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return where + " kan ikke leses.";
    // A relative target counts from the folder of the link, not from the working directory.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  struct stat st {};
  if (::stat(current.c_str(), &st) != 0) return where + " kan ikke leses.";
  if (st.st_uid != 0) return where + " eies ikke av root, og brukes ikke." + fix;
  // Mode 644 passes; 664 and 646 do not.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return where + " kan endres av andre enn root, og brukes ikke." + fix;
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(current, ec).parent_path();
  for (; !folder.empty(); folder = folder.parent_path()) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return where + " kan ikke leses.";
    // In a folder with the sticky bit, others may write but not rename or delete files they do not
    // own, so 1777 passes where 777 does not.
    const bool others_may_replace = (dir.st_mode & (S_IWGRP | S_IWOTH)) && !(dir.st_mode & S_ISVTX);
    if (dir.st_uid != 0 || others_may_replace)
      return where + " ligger i mappen " + folder.string() + ", som andre enn root kan endre, og brukes ikke." + fix;
    // The root is its own parent, so without this the loop would not end.
    if (folder == folder.parent_path()) break;
  }
  return {};
}

CommandResult load_school_exam_profile(const fs::path& path) {
  std::error_code ec;
  // Looks at the link itself, so a link to a missing file is reported as a fault instead of
  // passing for no profile at all.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return nothing();
  if (std::string fault = profile_file_fault(path); !fault.empty()) return CommandResult::fail(fault);
  return load_exam_profile(path);
}

}  // namespace tavlio::storage
