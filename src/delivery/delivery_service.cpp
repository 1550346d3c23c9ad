/*
 * Runs a pool of worker threads over one in-memory job list backed by the outbox on disk. enqueue
 * stores a delivery on disk and then adds a job; a worker picks the job due earliest, sends it
 * without holding the lock, and then erases the job or gives it a later due time. `mutex_` guards
 * the job list and the table that status answers from, and `changed_` wakes workers and waiters
 * alike. Progress is saved per file, so a retry carries on after the files already recorded as
 * sent.
 */
#include "delivery/delivery_service.h"

#include <algorithm>
#include <random>

namespace tavlio::delivery {
namespace {

constexpr std::size_t kCodeLength = 6;

std::string code_of(const std::string& hash) { return hash.substr(0, kCodeLength); }

}  // namespace

DeliveryService::DeliveryService(ServiceSettings settings) : settings_(std::move(settings)), outbox_(settings_.outbox_dir) {
  init_http();
  std::vector<std::string> problems;
  const auto now = std::chrono::steady_clock::now();
  for (QueuedDelivery& d : outbox_.load_all(problems)) {
    known_[d.files.front()] = {"waiting", "", code_of(d.hash)};
    jobs_.push_back({std::move(d), now, 0, false});
  }
  for (const std::string& p : problems) log("Delivery outbox: cannot read " + p);
  if (!jobs_.empty()) log("Delivery outbox: " + std::to_string(jobs_.size()) + " waiting from earlier, sending now");
  // Started last: the workers use the list and table at once, and the code above fills them
  // without the lock. At least one thread runs even if `parallel` is 0 or less.
  for (int i = 0; i < std::max(1, settings_.parallel); ++i) workers_.emplace_back([this] { work(); });
}

DeliveryService::~DeliveryService() {
  stopping_ = true;
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::string DeliveryService::enqueue(const std::filesystem::path& dir, const std::vector<std::string>& files,
                                     const std::string& hash) {
  Result<QueuedDelivery> d = outbox_.add(dir, files, hash);
  if (!d) {
    log("Delivery " + (files.empty() ? std::string() : files.front()) + ": could not be queued for sending: " + d.error());
    std::lock_guard lock(mutex_);
    if (!files.empty()) known_[files.front()] = {"unqueued", "", code_of(hash)};
    return d.error();
  }
  {
    std::lock_guard lock(mutex_);
    const std::string id = d.value().id;
    // The same delivery again (same seal): one job, sent once.
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.delivery.id == id && !j.busy; }),
                jobs_.end());
    known_[files.front()] = {"waiting", "", code_of(hash)};
    jobs_.push_back({std::move(d.value()), std::chrono::steady_clock::now(), 0, false});
  }
  log("Delivery " + files.front() + ": queued for sending to the school");
  changed_.notify_all();
  return {};
}

json DeliveryService::status(const std::string& record_name) const {
  std::lock_guard lock(mutex_);
  auto it = known_.find(record_name);
  if (it == known_.end()) return {{"state", "unknown"}};
  json out = {{"state", it->second.state}, {"code", it->second.code}, {"failures", it->second.failures}};
  if (!it->second.time.empty()) out["time"] = it->second.time;
  return out;
}

bool DeliveryService::wait_until_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Busy jobs and jobs waiting for a retry are still in the list, so a delivery that keeps failing
  // makes this return false at the limit.
  return changed_.wait_for(lock, limit, [this] { return jobs_.empty(); });
}

void DeliveryService::retry_now() {
  {
    std::lock_guard lock(mutex_);
    // For a job in transfer this does not last: a failure sets a new due time from the back-off.
    for (Job& j : jobs_) j.due = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

std::chrono::milliseconds DeliveryService::next_delay(int failures) {
  // Doubling from the first delay up to the longest, then a random point in its
  // upper half, so that a class (or a school) that failed together does not come
  // back together.
  auto delay = settings_.first_retry;
  // With the default settings the first failure gives 5 s and a wait of 2.5 to 5 s, the third 20 s
  // and a wait of 10 to 20 s. The seventh reaches 320 s, is cut to 300 s and waits 150 to 300 s.
  for (int i = 1; i < failures && delay < settings_.longest_retry; ++i) delay *= 2;
  delay = std::min(delay, settings_.longest_retry);
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long long> half(delay.count() / 2, delay.count());
  return std::chrono::milliseconds(half(random));
}

void DeliveryService::work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    Job* next = nullptr;
    auto wake = std::chrono::steady_clock::time_point::max();
    for (Job& j : jobs_) {
      if (j.busy) continue;
      if (j.due <= now && (!next || j.due < next->due)) next = &j;
      wake = std::min(wake, j.due);
    }
    if (!next) {
      // When the list is empty or all of it is busy there is no due time to sleep until, so only a
      // notification can bring work.
      if (wake == std::chrono::steady_clock::time_point::max()) changed_.wait(lock);
      else
        changed_.wait_until(lock, wake);
      continue;
    }
    next->busy = true;
    // A copy, because enqueue may change the vector while the lock is released and leave `next`
    // dangling; the job is looked up again by id afterwards.
    QueuedDelivery delivery = next->delivery;
    const std::string id = delivery.id;
    lock.unlock();
    const bool done = send(delivery);
    lock.lock();
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.delivery.id == id && j.busy; });
    if (it != jobs_.end()) {
      if (done) {
        jobs_.erase(it);
      } else {
        it->busy = false;
        // Brings back the list of files already sent, so the next try skips them.
        it->delivery = delivery;
        it->failures += 1;
        known_[delivery.files.front()].failures = it->failures;
        const auto delay = next_delay(it->failures);
        it->due = std::chrono::steady_clock::now() + delay;
        // Runs with `mutex_` held, so the log callback must not call a method of this service that
        // takes that lock.
        log("Delivery " + delivery.files.front() + ": next try in " + std::to_string(delay.count() / 1000) + " s");
      }
    }
    changed_.notify_all();
  }
}

bool DeliveryService::send(QueuedDelivery& delivery) {
  Result<DavTarget> target = settings_.target ? settings_.target() : Result<DavTarget>::fail("no delivery folder is set");
  if (!target) {
    log("Delivery " + delivery.files.front() + ": not sent: " + target.error());
    return false;
  }
  for (const std::string& file : delivery.files) {
    if (delivery.is_sent(file)) continue;
    const std::filesystem::path local = outbox_.file_path(delivery, file);
    UploadOutcome outcome = upload_file(target.value(), local, file, &stopping_);
    requests_ += outcome.requests;
    if (!outcome.delivered) {
      log("Delivery " + file + ": not sent: " + outcome.message);
      return false;
    }
    std::error_code ec;
    delivery.sent.push_back({file, {outcome.remote_name, outcome.http_status, std::filesystem::file_size(local, ec)}});
    // Saved after each file, so a restart does not upload this one again. If saving fails, the
    // list in memory still serves later tries in this run.
    if (std::string e = outbox_.save(delivery); !e.empty()) log("Delivery outbox: " + e);
    log("Delivery " + file + ": on the server as " + outcome.remote_name + " (HTTP " + std::to_string(outcome.http_status) + ")");
  }
  std::string clock;
  const std::string at = local_time_now(&clock);
  // The receipt comes before the removal: if the program ends between them, the saved job loads
  // again, skips its sent files and writes the receipt anew.
  if (std::string e = write_receipt(delivery, target.value().folder_url, at); !e.empty()) log("Delivery receipt: " + e);
  outbox_.remove(delivery);
  {
    std::lock_guard lock(mutex_);
    known_[delivery.files.front()] = {"delivered", clock, code_of(delivery.hash)};
  }
  log("Delivery " + delivery.files.front() + ": delivered to the school at " + clock);
  return true;
}

void DeliveryService::log(const std::string& line) const {
  std::lock_guard lock(log_mutex_);  // one whole line per worker
  if (settings_.log) settings_.log(line);
}

}  // namespace tavlio::delivery
