#pragma once
// The outbox: deliveries waiting to reach the school, kept in the data folder so
// that they survive a crash, a power cut and the end of the session. One folder per
// delivery holds its own link (or copy) of each file and `job.json`, which says
// what is already on the server. Every file is written atomically.
#include <filesystem>
#include <string>
#include <vector>

#include "result.h"

namespace tavlio::delivery {

struct SentFile {
  std::string remote_name;
  long http_status = 0;
  std::uintmax_t size = 0;
};

struct QueuedDelivery {
  std::string id;                                      // the record's base name; also the folder's name
  std::vector<std::string> files;                      // the record first, then the Word document
  std::string hash;                                    // the full seal
  std::string queued_at;                               // local RFC 3339 time
  std::filesystem::path receipt;                       // the receipt's path, beside the delivered files
  std::vector<std::pair<std::string, SentFile>> sent;  // files confirmed by the server

  bool is_sent(const std::string& file) const;
  bool all_sent() const;
};

class Outbox {
 public:
  explicit Outbox(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Takes the files in `from` into the outbox (a hard link where it can, else a copy)
  // and writes a waiting receipt beside them. Error text on failure.
  Result<QueuedDelivery> add(const std::filesystem::path& from, const std::vector<std::string>& files, const std::string& hash);
  // Every delivery still waiting; folders that cannot be read are listed in `problems`.
  std::vector<QueuedDelivery> load_all(std::vector<std::string>& problems) const;
  std::string save(const QueuedDelivery& delivery) const;
  void remove(const QueuedDelivery& delivery) const;
  std::filesystem::path file_path(const QueuedDelivery& delivery, const std::string& file) const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The receipt beside the delivered files: "<record base>.kvittering.json".
std::string receipt_file_name(const std::string& record_base);

// Writes the receipt: {"files","hash","queued","state":"waiting"} while it waits, and
// with "delivered" (the local time the server confirmed the last file), "server"
// and each file's remote name and HTTP status once it is there. Never a password.
std::string write_receipt(const QueuedDelivery& delivery, const std::string& server, const std::string& delivered_at);

// Now, in local time: "2026-12-17T10:31:02+01:00"; `clock` gets "10:31".
std::string local_time_now(std::string* clock = nullptr);

}  // namespace tavlio::delivery
