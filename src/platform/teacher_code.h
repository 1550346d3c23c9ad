#pragma once
// The teacher code of an exam profile: kept only as a salted Argon2id hash
// (libsodium's crypto_pwhash_str), never as the code itself.
#include <iosfwd>
#include <string>

#include "result.h"

namespace tavlio::platform {

// A new hash of `code` in the crypto_pwhash_str form ("$argon2id$v=19$m=…").
Result<std::string> hash_teacher_code(const std::string& code);
// Whether the text has the form of such a hash.
bool is_teacher_code_hash(const std::string& text);
// Whether `code` is the code behind `hash`; false for anything malformed.
bool teacher_code_matches(const std::string& hash, const std::string& code);

// `tavlio --hash-teacher-code`: reads the code from the first line of `in` (typed
// without echo when `in` is the terminal), prints its hash on `out`. Answers the
// exit status.
int run_hash_teacher_code(std::istream& in, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace tavlio::platform
