#pragma once
// Uploading one file to a WebDAV folder over HTTPS (libcurl), never overwriting
// what is already there. Plain C++: no GTK, no threads of its own; one call is
// one upload and may take as long as the network does.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tavlio::delivery {

// Where uploads go. The password is a secret: it goes to the server and nowhere
// else (never into a log line, a receipt or an error text).
struct DavTarget {
  std::string folder_url;  // https://host/path/ (a missing final "/" is added)
  std::string user;        // empty: no authentication
  std::string password;
  std::string ca_file;  // empty: the system's certificate store
  long connect_timeout_seconds = 15;
  long stall_timeout_seconds = 60;            // a transfer that moves nothing this long is given up
  long long send_limit_bytes_per_second = 0;  // 0: as fast as the network allows
};

struct UploadOutcome {
  bool delivered = false;
  long http_status = 0;     // the server's last answer (0: no answer)
  std::string remote_name;  // the name it has on the server
  std::string message;      // why it is not delivered (English, for the log)
  int requests = 0;         // HTTP requests made
};

// Call once before any thread uploads (libcurl's global set-up).
void init_http();

// A WebDAV folder address must be https with a host and no user name or password in it.
// Empty text when `url` is fine, else the reason.
std::string folder_url_problem(const std::string& url);

// Puts `local` into the folder as `name` with `If-None-Match: *`. When the name is
// taken by a file of the same size (an earlier try that timed out on our side but
// was stored), that counts as delivered; a different file there gives the next free
// name ("name-2.ext", ...). Delivered only when the server confirmed the upload
// (201/204) and, where it answers PROPFIND, the size it reports matches. `stop`
// set from another thread aborts a running transfer.
UploadOutcome upload_file(const DavTarget& target, const std::filesystem::path& local, const std::string& name,
                          const std::atomic<bool>* stop = nullptr);

// The n-th candidate name: 1 → name itself, 2 → "base-2.ext", ...
std::string candidate_name(const std::string& name, int n);

}  // namespace tavlio::delivery
