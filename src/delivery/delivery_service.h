#pragma once
// Sends queued deliveries to the school's WebDAV folder on worker threads of its
// own: a few at a time, each failure retried later with back-off and jitter, and
// everything still in the outbox first thing when the program starts. Nothing here
// blocks the caller: queueing is a link and a small file, the network is elsewhere.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "delivery/outbox.h"
#include "delivery/webdav_client.h"
#include "result.h"

namespace tavlio::delivery {

struct ServiceSettings {
  std::filesystem::path outbox_dir;
  // Where to send, read again before every try so a corrected profile takes effect
  // without a restart; an error text when there is nowhere to send.
  std::function<Result<DavTarget>()> target;
  int parallel = 4;
  std::chrono::milliseconds first_retry{5000};
  std::chrono::milliseconds longest_retry{5 * 60 * 1000};
  std::function<void(const std::string&)> log;
};

class DeliveryService {
 public:
  explicit DeliveryService(ServiceSettings settings);
  ~DeliveryService();  // stops the workers; a transfer under way is cut, the delivery stays queued
  DeliveryService(const DeliveryService&) = delete;
  DeliveryService& operator=(const DeliveryService&) = delete;

  // Queues the files of one delivery (the record first) lying in `dir`.
  std::string enqueue(const std::filesystem::path& dir, const std::vector<std::string>& files, const std::string& hash);
  // {"state": "waiting" | "delivered" | "unqueued" (could not be queued) | "unknown", "time": "10:31" once delivered,
  //  "code": the seal's first six characters, "failures": failed tries so far}.
  json status(const std::string& record_name) const;
  // Tests and the bench: waits until nothing is queued or being sent.
  bool wait_until_idle(std::chrono::milliseconds limit) const;
  // Tests: sends everything waiting now instead of at its back-off time.
  void retry_now();
  // Requests made to the server so far.
  int requests() const { return requests_.load(); }

 private:
  struct Job {
    QueuedDelivery delivery;
    std::chrono::steady_clock::time_point due;
    int failures = 0;
    bool busy = false;
  };
  struct Known {
    std::string state;
    std::string time;
    std::string code;
    int failures = 0;
  };

  void work();
  bool send(QueuedDelivery& delivery);  // true when every file is confirmed
  std::chrono::milliseconds next_delay(int failures);
  void log(const std::string& line) const;

  ServiceSettings settings_;
  Outbox outbox_;
  mutable std::mutex mutex_;
  mutable std::mutex log_mutex_;
  mutable std::condition_variable changed_;
  std::vector<Job> jobs_;
  std::map<std::string, Known> known_;  // by record file name
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::vector<std::thread> workers_;
};

}  // namespace tavlio::delivery
