#pragma once
// Lock incidents: how long each thing that did not hold stayed so. The back end
// feeds the faults it sees on every check; an incident opens when a fault first
// shows and is reported, with its length, when the fault is gone. Times are
// milliseconds on a clock that only goes forward.
#include <map>
#include <string>
#include <vector>

#include "lockdown/policy.h"

namespace tavlio::lockdown {

struct Incident {
  std::string kind;    // grab_lost, close_refused, unmapped, covered, moved, resized, focus_taken, foreign_window, ...
  std::string device;  // keyboard or pointer for grab_lost; empty otherwise
  long long ms = 0;    // how long the lock did not hold
  bool open = false;   // still not restored when reported

  bool operator==(const Incident&) const = default;
};

class IncidentTracker {
 public:
  // The faults seen now; answers the incidents that ended since the last call.
  std::vector<Incident> update(const std::vector<Fault>& faults, long long now_ms);

  // The incidents not yet ended, with their length so far.
  std::vector<Incident> still_open(long long now_ms) const;

  // Forgets every open incident: a new session starts from what holds now.
  void forget() { open_.clear(); }

  bool holds() const { return open_.empty(); }

 private:
  std::map<Fault, long long> open_;  // fault → when it was first seen
};

}  // namespace tavlio::lockdown
