/*
 * Uploads one local file to a WebDAV folder under a name that is not yet taken and confirms it by
 * reading the size back. upload_file tries one candidate name after another: put_if_absent sends
 * the file, remote_size asks what is stored there, and the two answers together decide between
 * delivered, next name and giving up. Both build their request with new_request and run it through
 * perform, which adds it to the caller's count. Each request has its own curl handle, and its
 * result lands in an Answer that must outlive that handle.
 */
#include "delivery/webdav_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace tavlio::delivery {
namespace fs = std::filesystem;

namespace {

// Bounds the search for a free name: with at most one PUT and one PROPFIND per name, an upload
// makes no more than 100 requests.
constexpr int kMaxCandidates = 50;
constexpr const char* kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getcontentlength/></d:prop></d:propfind>";

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, CurlFree>;
using Headers = std::unique_ptr<curl_slist, CurlFree>;

struct Answer {
  long status = 0;  // 0: no HTTP answer
  std::string body;
  std::string transport;  // curl's text when there was no answer
};

// Returns the full piece length even when the data is dropped, because curl takes a smaller count
// as a write error and aborts the transfer. The limit is tested before appending, so the body can
// pass 1 MiB by part of one piece.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() < (1 << 20)) body->append(data, size * count);  // PROPFIND answers are small
  return size * count;
}

std::size_t read_file_piece(char* buffer, std::size_t size, std::size_t count, void* file) {
  return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
}

// curl calls this during a transfer; a result other than 0 makes curl_easy_perform fail, which
// perform turns into status 0. With a null flag the transfer cannot be stopped from outside.
int check_stop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(stop);
  return flag && flag->load() ? 1 : 0;
}

// Percent-encodes the name as one path segment: a space becomes %20, and a / becomes %2F instead
// of opening a subfolder.
std::string escaped(CURL* curl, const std::string& name) {
  char* out = curl_easy_escape(curl, name.c_str(), static_cast<int>(name.size()));
  std::string text = out ? out : "";
  curl_free(out);
  return text;
}

std::string folder_of(const DavTarget& target) {
  std::string url = target.folder_url;
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// The settings every request shares: https only, no redirects (they could carry the
// password elsewhere), certificates checked, time limits.
Easy new_request(const DavTarget& target, const std::string& url, const std::atomic<bool>* stop, Answer& answer) {
  Easy curl(curl_easy_init());
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!target.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, target.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, target.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, target.stall_timeout_seconds);
  if (!target.user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, target.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, target.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  // curl calls the progress function only when NOPROGRESS is 0; without this line the stop flag
  // would go unseen during a transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_stop);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
  return curl;
}

void perform(CURL* curl, Answer& answer, int& requests) {
  ++requests;
  // An HTTP refusal such as 412 still gives CURLE_OK, since CURLOPT_FAILONERROR is not set; status
  // 0 is left for exchanges that failed.
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    answer.status = 0;
    answer.transport = curl_easy_strerror(code);
    return;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
}

Answer put_if_absent(const DavTarget& target, const std::string& url, const fs::path& local, std::uintmax_t size,
                     const std::atomic<bool>* stop, int& requests) {
  Answer answer;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local.c_str(), "rb"), std::fclose);
  if (!file) {
    answer.transport = "cannot read " + local.string();
    return answer;
  }
  Easy curl = new_request(target, url, stop, answer);
  if (!curl) return answer;
  // This header makes the server refuse with 412 when the name exists, so the check and the write
  // are one step. curl keeps only a pointer to the list, which must live until perform has
  // returned.
  Headers headers(curl_slist_append(nullptr, "If-None-Match: *"));
  // Nextcloud's public upload links want this header; other servers ignore it.
  curl_slist_append(headers.get(), "X-Requested-With: XMLHttpRequest");
  curl_slist_append(headers.get(), "Content-Type: application/octet-stream");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, read_file_piece);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, file.get());
  curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  if (target.send_limit_bytes_per_second > 0)
    curl_easy_setopt(curl.get(), CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(target.send_limit_bytes_per_second));
  perform(curl.get(), answer, requests);
  return answer;
}

// The size the server reports for `url`; nullopt when it is not there or does not
// say. `answer` keeps the status (404: no such file; 405/501: no PROPFIND).
std::optional<std::uintmax_t> remote_size(const DavTarget& target, const std::string& url, const std::atomic<bool>* stop,
                                          int& requests, Answer& answer) {
  Easy curl = new_request(target, url, stop, answer);
  if (!curl) return std::nullopt;
  Headers headers(curl_slist_append(nullptr, "Depth: 0"));
  curl_slist_append(headers.get(), "Content-Type: application/xml; charset=utf-8");
  curl_slist_append(headers.get(), "X-Requested-With: XMLHttpRequest");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  // Setting a body makes curl send a POST; the custom method puts PROPFIND in its place. curl does
  // not copy the body, so it has to stay valid during the request, as a constant does.
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "PROPFIND");
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, kPropfindBody);
  perform(curl.get(), answer, requests);
  if (answer.status != 207) return std::nullopt;
  // <d:getcontentlength>123</d:getcontentlength>, whatever the namespace prefix.
  const std::size_t tag = answer.body.find("getcontentlength");
  if (tag == std::string::npos) return std::nullopt;
  const std::size_t open_end = answer.body.find('>', tag);
  if (open_end == std::string::npos || answer.body[open_end - 1] == '/') return std::nullopt;
  std::uintmax_t value = 0;
  std::size_t i = open_end + 1;
  bool digits = false;
  // For 123 the value goes 1, 12, 123 and stops at the first character that is not a digit.
  // Without any digit the size counts as unknown, not as 0.
  for (; i < answer.body.size() && answer.body[i] >= '0' && answer.body[i] <= '9'; ++i, digits = true)
    value = value * 10 + static_cast<std::uintmax_t>(answer.body[i] - '0');
  if (!digits) return std::nullopt;
  return value;
}

std::string describe(const Answer& answer, const std::string& what) {
  if (answer.status == 0) return what + ": " + (answer.transport.empty() ? "no answer" : answer.transport);
  return what + ": HTTP " + std::to_string(answer.status);
}

}  // namespace

void init_http() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string folder_url_problem(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return "must begin with https://";
  const std::string rest = url.substr(8);
  const std::size_t host_end = rest.find_first_of("/?#");
  const std::string authority = rest.substr(0, host_end);
  if (authority.empty()) return "has no host";
  if (authority.find('@') != std::string::npos) return "must not hold a user name or password";
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return "holds a space or a control character";
  // The file name is appended to this address, so after a ? or # it would land in the query or
  // fragment instead of the path.
  if (url.find_first_of("?#") != std::string::npos) return "must not hold ? or #";
  return {};
}

// The number goes before the last dot: a.docx with n = 2 gives a-2.docx, and a.tar.gz gives
// a.tar-2.gz. A name with no dot, or only a leading one, gets it at the end.
std::string candidate_name(const std::string& name, int n) {
  if (n <= 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::string suffix = "-" + std::to_string(n);
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

UploadOutcome upload_file(const DavTarget& target, const fs::path& local, const std::string& name,
                          const std::atomic<bool>* stop) {
  init_http();
  UploadOutcome out;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(local, ec);
  if (ec) {
    out.message = "cannot read " + local.string() + ": " + ec.message();
    return out;
  }
  const std::string folder = folder_of(target);
  // Example: a.docx has 500 bytes and the server holds 700 under that name. The first PUT gets 412
  // and the size check says 700, so n = 2 sends a-2.docx, gets 201 and reads back 500: delivered
  // after 4 requests.
  for (int n = 1; n <= kMaxCandidates; ++n) {
    if (stop && stop->load()) {
      out.message = "stopped";
      return out;
    }
    const std::string remote = candidate_name(name, n);
    Easy escaper(curl_easy_init());
    const std::string url = folder + escaped(escaper.get(), remote);
    Answer put = put_if_absent(target, url, local, size, stop, out.requests);
    // Keeps the status of the PUT, not of the size check, so a file found already stored is
    // reported as delivered with 412.
    out.http_status = put.status;
    const bool stored = put.status == 201 || put.status == 204;
    if (!stored && put.status != 412) {
      out.message = describe(put, "PUT " + remote);
      return out;
    }
    Answer check;
    const std::optional<std::uintmax_t> there = remote_size(target, url, stop, out.requests, check);
    if (stored) {
      // A server without PROPFIND has only its 201 to go by.
      const bool no_propfind = check.status == 405 || check.status == 501;
      if ((there && *there == size) || no_propfind) {
        out.delivered = true;
        out.remote_name = remote;
        return out;
      }
      out.message = describe(check, "size check of " + remote) +
                    (there ? " (server has " + std::to_string(*there) + " bytes, sent " + std::to_string(size) + ")" : "");
      return out;
    }
    // 412: the name is taken. The same size there is our own earlier upload whose
    // answer we missed (the name carries the seal); anything else is another file.
    if (there && *there == size) {
      out.delivered = true;
      out.remote_name = remote;
      return out;
    }
    // A different size, a 404 or a 207 without a size leads on to the next name. Any other answer,
    // or none, leaves open whether our file is already there, and going on could store it twice.
    if (!there && check.status != 404 && check.status != 207) {
      out.message = describe(check, "size check of " + remote);
      return out;
    }
  }
  out.message = "no free name for " + name;
  return out;
}

}  // namespace tavlio::delivery
