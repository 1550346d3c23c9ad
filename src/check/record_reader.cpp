/*
 * Opens a file, makes sure it is a regular one of acceptable size, and parses it as one JSON
 * object while reading it block by block. `Parser` pulls bytes from `Source` and calls the
 * handlers as soon as it meets each member, in file order. Problems inside the content go through
 * `fail`, which keeps the first reason and hands it back up to the caller. Handlers may thus have
 * received members or log pieces before an error turns up, so what they collected counts only once
 * `read_record` has answered an empty text.
 */
#include "check/record_reader.h"

#include "check/json_scan.h"
#include "platform/utf8.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tavlio::check {
namespace {

constexpr std::size_t kBlock = 1 << 20;
// A threshold, not a maximum: a plain run is appended whole before the size is looked at, so a
// piece can exceed this by up to about one block.
constexpr std::size_t kPiece = 256 * 1024;

// The file, one block at a time.
class Source {
 public:
  explicit Source(int fd) : fd_(fd), buf_(kBlock) {}

  // Bytes available now; 0 at the end of the file (or on a read error).
  std::size_t available() {
    // Refills only when the block is used up, so a pointer from `data()` stays good after
    // `advance` until the next call that finds the block empty.
    if (pos_ == len_ && !eof_) fill();
    return len_ - pos_;
  }
  const char* data() const { return buf_.data() + pos_; }
  // `n` must not exceed what `available()` last answered; nothing here checks it.
  void advance(std::size_t n) { pos_ += n, offset_ += n; }
  int get() {
    if (!available()) return -1;
    ++offset_;
    // Through unsigned char, so that byte 0xFF comes back as 255 and is not mistaken for the -1
    // that means the end.
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  int peek() { return available() ? static_cast<unsigned char>(buf_[pos_]) : -1; }
  void skip_space() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) advance(1);
  }
  std::uint64_t offset() const { return offset_; }
  const std::string& read_error() const { return read_error_; }

 private:
  void fill() {
    pos_ = len_ = 0;
    for (;;) {
      ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error_ = std::strerror(errno);
      // An error also counts as the end, so the parser stops instead of reading again; `fail`
      // later tells the two apart by `read_error_`.
      if (n <= 0) eof_ = true;
      else
        len_ = static_cast<std::size_t>(n);
      return;
    }
  }

  // Borrowed: `read_record` opens and closes it.
  int fd_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t offset_ = 0;
  bool eof_ = false;
  std::string read_error_;
};

using platform::append_utf8;

class Parser {
 public:
  Parser(Source& in, const RecordReadHandlers& handlers) : in_(in), handlers_(handlers) {}

  std::string run() {
    in_.skip_space();
    if (in_.get() != '{') return fail("er ikke en Tavlio-innlevering (ikke et JSON-objekt)");
    in_.skip_space();
    if (in_.peek() == '}') {
      in_.advance(1);
    } else {
      for (;;) {
        // Runs after a comma as well, so a trailing comma before the closing brace is refused: a
        // field name must follow.
        in_.skip_space();
        if (in_.peek() != '"') return fail("er ikke gyldig JSON (ventet et feltnavn)");
        in_.advance(1);
        std::string key;
        if (!read_string(key, 256)) return error_;
        in_.skip_space();
        if (in_.get() != ':') return fail("er ikke gyldig JSON (ventet «:»)");
        if (!read_member(key)) return error_;
        in_.skip_space();
        int c = in_.get();
        if (c == ',') continue;
        if (c == '}') break;
        return fail("er ikke gyldig JSON (ventet «,» eller «}»)");
      }
    }
    in_.skip_space();
    if (in_.available()) return fail("har tekst etter selve innleveringen");
    return {};
  }

 private:
  std::string fail(const std::string& why) {
    // The first reason wins. A read error outranks a truncated file, and that outranks the syntax
    // complaint: for a file ending after `{"name"` the missing colon is reported as truncation.
    // Since the stored reason is never empty, `fail(...).empty()` is a short way to record it and
    // return false.
    if (error_.empty()) {
      if (!in_.read_error().empty()) error_ = "kan ikke leses: " + in_.read_error();
      else if (!in_.available())
        error_ = "er avkortet (slutter midt i innholdet)";
      else
        error_ = why;
    }
    return error_;
  }

  bool read_member(const std::string& key) {
    in_.skip_space();
    const bool is_text = key == "content" || key == "name" || key == "hash" || key == "timestamp";
    if (key == "diff_log" || is_text) {
      if (in_.peek() != '"') return fail("feltet «" + key + "» er ikke en tekst").empty();
      in_.advance(1);
      if (key == "diff_log") return read_log();
      std::string value;
      if (!read_string(value, kMaxTextMember)) return false;
      if (handlers_.on_text) handlers_.on_text(key, std::move(value));
      return true;
    }
    // Unknown members are reported and skipped, not refused. The handler gets the name only,
    // before the value has been looked at.
    if (handlers_.on_unknown) handlers_.on_unknown(key);
    return skip_value();
  }

  bool read_log() {
    // Without a start handler the log is wanted. When it is not, the string is still read through
    // and checked, because the members after it have to be found.
    const bool wanted = !handlers_.on_log_start || handlers_.on_log_start();
    std::string piece;
    piece.reserve(kPiece + 8);
    auto flush = [&]() -> bool {
      if (wanted && !piece.empty() && handlers_.on_log_piece) {
        if (auto e = handlers_.on_log_piece(piece); !e.empty()) return fail(e).empty();
      }
      piece.clear();
      return true;
    };
    for (;;) {
      const std::size_t n = in_.available();
      if (!n) return fail("er avkortet (slutter midt i diff_log)").empty();
      const char* p = in_.data();
      // Length of the run that needs no unescaping, so it can be copied in one go. It stops at a
      // quote, a backslash or a control character, or at the end of the block.
      const std::size_t i = plain_json_run(p, n);
      if (wanted) piece.append(p, i);
      in_.advance(i);
      if (i == n) {
        // The block may end in the middle of a UTF-8 character, so a piece can too, and a handler
        // must join pieces before decoding. Example: 200,000 bytes held plus a run of 100,000
        // makes 300,000, over the 262,144 threshold, and all of it is handed on.
        if (piece.size() >= kPiece && !flush()) return false;
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == '"') {
        in_.advance(1);
        // Hands on what is left, however short. An empty log gives no piece at all, only the start
        // call.
        return flush();
      }
      if (c < 0x20) return fail("er ikke gyldig JSON (kontrolltegn i diff_log)").empty();
      // Neither a quote nor a control character, so this is the backslash. `read_escape` goes
      // through `get`, so an escape may straddle two blocks, and it is finished before any flush.
      in_.advance(1);
      if (!read_escape(piece)) return false;
      if (piece.size() >= kPiece && !flush()) return false;
    }
  }

  // A short string, after its opening quote.
  bool read_string(std::string& out, std::size_t limit) {
    for (;;) {
      const std::size_t n = in_.available();
      if (!n) return fail("er avkortet (slutter midt i en tekst)").empty();
      const char* p = in_.data();
      const std::size_t i = plain_json_run(p, n);
      out.append(p, i);
      in_.advance(i);
      // Checked after each run and before the closing quote is accepted, so an oversized string is
      // refused after overshooting by at most about one block.
      if (out.size() > limit) return fail("har et felt som er for stort til å være en innlevering").empty();
      if (i == n) continue;
      const unsigned char c = static_cast<unsigned char>(p[i]);
      in_.advance(1);
      if (c == '"') return true;
      if (c < 0x20) return fail("er ikke gyldig JSON (kontrolltegn i en tekst)").empty();
      if (!read_escape(out)) return false;
    }
  }

  int hex4() {
    int value = 0;
    for (int k = 0; k < 4; ++k) {
      int c = in_.get();
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Also taken at the end of the file, where `get` answers -1. Otherwise the result lies
      // between 0 and 0xFFFF.
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  }

  // After a backslash: the escaped character, as UTF-8.
  bool read_escape(std::string& out) {
    int e = in_.get();
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      case -1: return fail("er avkortet (slutter midt i en tekst)").empty();
      default: return fail("er ikke gyldig JSON (ukjent escape-sekvens)").empty();
    }
    int unit = hex4();
    if (unit < 0) return fail("er ikke gyldig JSON (ugyldig \\u-sekvens)").empty();
    std::uint32_t cp = static_cast<std::uint32_t>(unit);
    // A low surrogate may only come second in a pair; alone it has no UTF-8 form.
    if (cp >= 0xdc00 && cp <= 0xdfff) return fail("har ugyldig tekst (enslig surrogat)").empty();
    if (cp >= 0xd800 && cp <= 0xdbff) {
      // Left to right: the backslash and the `u` must be there before the digits are read.
      // Anything else gives -1, which fails the range test below.
      int low = in_.get() == '\\' && in_.get() == 'u' ? hex4() : -1;
      if (low < 0xdc00 || low > 0xdfff) return fail("har ugyldig tekst (enslig surrogat)").empty();
      cp = 0x10000 + ((cp - 0xd800) << 10) + (static_cast<std::uint32_t>(low) - 0xdc00);
    }
    append_utf8(out, cp);
    return true;
  }

  // Any JSON value of a member the record does not define.
  bool skip_value() {
    // Counts open brackets instead of recursing, so deep nesting costs no stack. For `[1,2]` the
    // depth goes to 1, the numbers and the comma are passed over, and `]` brings it back to 0,
    // which ends the value.
    int depth = 0;
    for (;;) {
      in_.skip_space();
      int c = in_.peek();
      if (c < 0) return fail("er avkortet").empty();
      if (c == '"') {
        in_.advance(1);
        std::string ignored;
        if (!read_string(ignored, kMaxTextMember)) return false;
      } else if (c == '{' || c == '[') {
        in_.advance(1), ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return true;
        in_.advance(1), --depth;
      } else if (c == ',' || c == ':') {
        if (depth == 0) return true;
        in_.advance(1);
      } else {
        if (!((c >= '0' && c <= '9') || c == '-' || c == 't' || c == 'f' || c == 'n')) return fail("er ikke gyldig JSON").empty();
        // Stops before the delimiter and leaves it there, since `run` needs the comma or brace
        // that follows the value.
        while ((c = in_.peek()) >= 0 && c != ',' && c != '}' && c != ']' && c != ' ' && c != '\n' && c != '\t' && c != '\r')
          in_.advance(1);
      }
      if (depth == 0) return true;
    }
  }

  Source& in_;
  // A reference, so the caller's handlers must outlive the parser.
  const RecordReadHandlers& handlers_;
  std::string error_;
};

}  // namespace

std::string read_record(const std::filesystem::path& path, const RecordReadHandlers& handlers) {
  // Without blocking, so a named pipe or a device never holds the check up: only
  // a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string("kan ikke åpnes: ") + std::strerror(errno);
  // The checks look at the open descriptor, not the path, so the file judged is the one read even
  // if the path is replaced meanwhile.
  struct stat st {};
  std::string error;
  if (fstat(fd, &st) != 0) {
    error = std::string("kan ikke leses: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "er en mappe, ikke en innlevering";
  } else if (!S_ISREG(st.st_mode)) {
    error = "er ikke en vanlig fil";
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // Reached when blocking mode could not be restored; it was only needed off until the file was
    // known to be regular.
    error = std::string("kan ikke leses: ") + std::strerror(errno);
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    error = "er for stor til å være en innlevering (" + std::to_string(st.st_size >> 20) + " MB)";
  } else if (st.st_size == 0) {
    // Told apart here because the parser would call an empty file truncated.
    error = "er tom";
  } else {
    // Only a hint for read-ahead; if it fails the reading is just slower, so the result is
    // ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Source source(fd);
    error = Parser(source, handlers).run();
  }
  ::close(fd);
  // Every path after a successful open comes through here, with the descriptor closed.
  return error;
}

}  // namespace tavlio::check
