#pragma once
// What the exam profile allows, as the host holds and enforces it: the aids, the
// outside sites a popup may show and the hosts a popup may go to, and whether the
// profile file is one the school installed (owned by root, writable by no one else).
#include <filesystem>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace tavlio::storage {

struct ExamPolicy {
  bool spell_check = true;
  bool prediction = true;
  bool dictionary = true;
  bool read_aloud = true;
  std::vector<std::string> sites;  // the addresses popups may open
  std::string teacher_code_hash;   // empty: no teacher code, the teacher's actions need none
  // Test builds only: loopback hosts the end-to-end tests serve popups from over http.
  std::vector<std::string> test_hosts;
};

// Without a profile: every aid, and the program's own resource buttons.
ExamPolicy default_exam_policy();
// From a valid profile (as load_exam_profile answers it).
ExamPolicy exam_policy_of(const json& profile);
// When the profile cannot be used: nothing at all.
ExamPolicy closed_exam_policy();

// Whether a popup may show `url`, as its first page or after a link, a redirect or
// a form: https only, and its host is the host of one of the policy's (https)
// sites, that host without "www.", or a name below either.
bool popup_navigation_allowed(const ExamPolicy& policy, const std::string& url);
// The lower-case host of an absolute address ("" when there is none).
std::string url_host(const std::string& url);

// Why a profile file is not to be trusted (in Norwegian, for the preparation
// screen), or empty: it and every symbolic link on the way to it must be owned by
// root, and neither it nor its folders may be writable by others (a folder with the
// sticky bit excepted, since no one else can replace a file in it).
std::string profile_file_fault(const std::filesystem::path& path);

// The school's profile as the program uses it: load_exam_profile of a file that
// passes profile_file_fault (null when none is installed).
CommandResult load_school_exam_profile(const std::filesystem::path& path);

}  // namespace tavlio::storage
