/*
 * Hashes a teacher code with libsodium, checks a code against a stored hash, and offers the
 * hashing as a small console command. Salt and cost limits are part of the hash text, so checking
 * needs nothing else stored. The command keeps its output stream for the hash alone; the prompt
 * and errors go to the error stream.
 */
#include "platform/teacher_code.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

namespace tavlio::platform {
namespace {

bool sodium_ready() {
  // sodium_init gives 1 when the library was already started, so only negative values are
  // failures; the static makes it run once.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<std::string> hash_teacher_code(const std::string& code) {
  if (!sodium_ready()) return Result<std::string>::fail("libsodium could not start");
  if (code.empty()) return Result<std::string>::fail("the teacher code is empty");
  char hash[crypto_pwhash_STRBYTES];
  // Memory-hard (64 MiB per guess) and salted; a check takes a fraction of a second
  // on a school machine. The limits travel inside the hash.
  if (crypto_pwhash_str(hash, code.data(), code.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) !=
      0)
    return Result<std::string>::fail("out of memory while hashing the teacher code");
  return Result<std::string>::ok(std::string(hash));
}

bool is_teacher_code_hash(const std::string& text) {
  // The strict comparison leaves room for the terminating NUL that crypto_pwhash_STRBYTES
  // includes.
  return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES;
}

bool teacher_code_matches(const std::string& hash, const std::string& code) {
  if (!sodium_ready() || !is_teacher_code_hash(hash)) return false;
  return crypto_pwhash_str_verify(hash.c_str(), code.data(), code.size()) == 0;
}

int run_hash_teacher_code(std::istream& in, std::ostream& out, std::ostream& err, bool terminal) {
  termios saved{};
  const bool hide = terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    err << "Lærerkode: " << std::flush;
  }
  std::string code;
  std::getline(in, code);
  // Echo comes back before any return below, or the terminal would stay silent after exit.
  if (hide) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    err << "\n";
  }
  if (!code.empty() && code.back() == '\r') code.pop_back();
  if (code.empty()) {
    err << "Ingen lærerkode ble skrevet inn.\n";
    return 2;
  }
  auto hash = hash_teacher_code(code);
  // Wiped before the result is looked at, so the failure path clears it too.
  sodium_memzero(code.data(), code.size());
  if (!hash) {
    err << hash.error() << "\n";
    return 1;
  }
  out << hash.value() << "\n";
  return 0;
}

}  // namespace tavlio::platform
