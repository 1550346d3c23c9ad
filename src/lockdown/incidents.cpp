/*
 * Turns repeated lists of present faults into incidents with a length: update closes those no
 * longer listed before it opens new ones, and still_open reports the rest.
 */
#include "lockdown/incidents.h"

#include <algorithm>

namespace tavlio::lockdown {

std::vector<Incident> IncidentTracker::update(const std::vector<Fault>& faults, long long now_ms) {
  std::vector<Incident> ended;
  for (auto it = open_.begin(); it != open_.end();) {
    if (std::find(faults.begin(), faults.end(), it->first) != faults.end()) {
      ++it;
      continue;
    }
    ended.push_back({it->first.first, it->first.second, std::max(0LL, now_ms - it->second)});
    it = open_.erase(it);
  }
  // try_emplace leaves a fault that is already open untouched, so its first time stays.
  for (const Fault& fault : faults) open_.try_emplace(fault, now_ms);
  return ended;
}

std::vector<Incident> IncidentTracker::still_open(long long now_ms) const {
  std::vector<Incident> out;
  for (const auto& [fault, since] : open_) out.push_back({fault.first, fault.second, std::max(0LL, now_ms - since), true});
  return out;
}

}  // namespace tavlio::lockdown
