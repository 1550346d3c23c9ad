/*
 * Keeps each queued delivery in a folder of its own, named by its id and holding the files plus a
 * JSON job file that records what has been sent. add fills the folder and writes the job file
 * last, so load_all can treat a folder without one as never queued. save rewrites the job file as
 * sending moves on, and remove deletes the folder. The receipt lives apart from this, in the
 * directory the files came from, and says waiting until it is written with a delivery time.
 */
#include "delivery/outbox.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/atomic_file.h"

namespace tavlio::delivery {
namespace fs = std::filesystem;

namespace {

constexpr const char* kJobFile = "job.json";

json to_json(const QueuedDelivery& d) {
  json sent = json::object();
  // Keyed by file name. from_json reads the same keys back, so a key renamed on one side only
  // makes jobs already on disk unreadable.
  for (const auto& [file, s] : d.sent) sent[file] = {{"remote", s.remote_name}, {"size", s.size}, {"status", s.http_status}};
  return {{"files", d.files}, {"hash", d.hash}, {"id", d.id}, {"queued", d.queued_at}, {"receipt", d.receipt.string()},
          {"sent", sent}};
}

Result<QueuedDelivery> from_json(const std::string& text) {
  using R = Result<QueuedDelivery>;
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return R::fail("not a JSON object");
  // `at` and `get` throw on a missing key or a wrong type, so one bad field rejects the whole job
  // with that message.
  try {
    QueuedDelivery d;
    d.id = j.at("id").get<std::string>();
    d.files = j.at("files").get<std::vector<std::string>>();
    d.hash = j.at("hash").get<std::string>();
    d.queued_at = j.at("queued").get<std::string>();
    d.receipt = j.at("receipt").get<std::string>();
    for (const auto& [file, s] : j.at("sent").items())
      d.sent.push_back(
          {file, {s.at("remote").get<std::string>(), s.at("status").get<long>(), s.at("size").get<std::uintmax_t>()}});
    return R::ok(std::move(d));
  } catch (const std::exception& e) {
    return R::fail(e.what());
  }
}

// A link costs nothing and survives the Desktop being emptied; a copy where the
// data folder is on another file system.
std::string take_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A hard link cannot be made over an existing name, and a repeated delivery finds its earlier
  // files here.
  fs::remove(to, ec);
  fs::create_hard_link(from, to, ec);
  if (!ec) return {};
  std::string bytes;
  if (std::string e = platform::read_whole_file(from, bytes); !e.empty()) return e;
  return platform::write_file_atomically(to, bytes);
}

}  // namespace

bool QueuedDelivery::is_sent(const std::string& file) const {
  return std::any_of(sent.begin(), sent.end(), [&](const auto& s) { return s.first == file; });
}

bool QueuedDelivery::all_sent() const {
  return std::all_of(files.begin(), files.end(), [this](const std::string& f) { return is_sent(f); });
}

std::string receipt_file_name(const std::string& record_base) { return record_base + ".kvittering.json"; }

std::string local_time_now(std::string* clock) {
  const time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // `tm_gmtoff` is seconds east of UTC. 3600 becomes 60 minutes and +01:00; -12600 becomes -210,
  // whose sign is taken off first so that 210 splits into 03 and 30 for -03:30.
  long offset = tm.tm_gmtoff / 60;
  const char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 60, offset % 60);
  if (clock) {
    char hm[8];
    std::strftime(hm, sizeof hm, "%H:%M", &tm);
    *clock = hm;
  }
  return std::string(buf) + zone;
}

Result<QueuedDelivery> Outbox::add(const fs::path& from, const std::vector<std::string>& files, const std::string& hash) {
  using R = Result<QueuedDelivery>;
  if (files.empty()) return R::fail("nothing to deliver");
  QueuedDelivery d;
  // The stem drops only the last extension: `a.b.json` gives the id `a.b` and the receipt
  // `a.b.kvittering.json`. The same first file name means the same folder, and a repeat overwrites
  // its job file with nothing marked as sent.
  d.id = fs::path(files.front()).stem().string();
  d.files = files;
  d.hash = hash;
  d.queued_at = local_time_now();
  d.receipt = from / receipt_file_name(d.id);
  const fs::path folder = dir_ / d.id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return R::fail("cannot create " + folder.string() + ": " + ec.message());
  for (const std::string& file : files)
    if (std::string e = take_file(from / file, folder / file); !e.empty()) return R::fail(e);
  if (std::string e = save(d); !e.empty()) return R::fail(e);
  write_receipt(d, "", "");  // a receipt that cannot be written does not stop the upload
  return R::ok(std::move(d));
}

std::vector<QueuedDelivery> Outbox::load_all(std::vector<std::string>& problems) const {
  std::vector<QueuedDelivery> out;
  std::error_code ec;
  // A missing outbox directory sets `ec` and gives an empty list; an error midway ends the scan
  // and keeps what was read.
  for (auto it = fs::directory_iterator(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_directory()) continue;
    std::string text;
    const fs::path job = it->path() / kJobFile;
    if (!fs::exists(job)) continue;  // killed while it was being queued: the export answered no one
    if (std::string e = platform::read_whole_file(job, text); !e.empty()) {
      problems.push_back(e);
      continue;
    }
    Result<QueuedDelivery> d = from_json(text);
    // save, remove and file_path build their paths from the id, so a job lying under another
    // folder name would act on the wrong folder.
    if (!d || d.value().id != it->path().filename().string()) {
      problems.push_back(job.string() + ": " + (d ? "another delivery's job" : d.error()));
      continue;
    }
    out.push_back(std::move(d.value()));
  }
  // Oldest first: the timestamps are text, and their fixed width makes text order time order
  // within one UTC offset.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.queued_at < b.queued_at; });
  return out;
}

std::string Outbox::save(const QueuedDelivery& d) const {
  return platform::write_file_atomically(dir_ / d.id / kJobFile, to_json(d).dump());
}

// Deleting a hard link leaves the original file in place. Errors are ignored: a folder that stays
// behind with its job file is picked up again by the next load_all.
void Outbox::remove(const QueuedDelivery& d) const {
  std::error_code ec;
  fs::remove_all(dir_ / d.id, ec);
}

fs::path Outbox::file_path(const QueuedDelivery& d, const std::string& file) const { return dir_ / d.id / file; }

std::string write_receipt(const QueuedDelivery& d, const std::string& server, const std::string& delivered_at) {
  json receipt = {{"files", json::array()}, {"hash", d.hash}, {"queued", d.queued_at}, {"state", "waiting"}};
  for (const std::string& file : d.files) {
    json entry = {{"name", file}};
    for (const auto& [name, s] : d.sent)
      if (name == file) entry.update({{"remote", s.remote_name}, {"size", s.size}, {"status", s.http_status}});
    receipt["files"].push_back(entry);
  }
  if (!delivered_at.empty()) {
    receipt["state"] = "delivered";
    receipt["delivered"] = delivered_at;
    receipt["server"] = server;
  }
  std::error_code ec;
  // A folder that is gone is not created again; the caller gets this text instead.
  if (!fs::is_directory(d.receipt.parent_path(), ec)) return "no folder for the receipt " + d.receipt.string();
  return platform::write_file_atomically(d.receipt, receipt.dump());
}

}  // namespace tavlio::delivery
