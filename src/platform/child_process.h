#pragma once
// Runs another program to completion with an argument vector (never a shell
// string), collecting what it prints, with a time limit.
#include <string>
#include <vector>

namespace tavlio::platform {

struct ChildOutcome {
  bool started = false;    // false: `error` says why it could not start
  bool timed_out = false;  // the time limit passed; the child's whole process group was killed
  int exit_status = -1;    // exit code, or 128 + signal number
  std::string output;      // standard output and standard error, interleaved (capped)
  std::string error;
};

// The child gets its own process group, so that on timeout everything it started
// is killed with it; standard input is /dev/null. `argv[0]` is searched in PATH.
// The child's environment is this process's, with `env_overrides` ("NAME=value")
// in place of the variables of the same names.
ChildOutcome run_child_process(const std::vector<std::string>& argv, int timeout_seconds,
                               const std::vector<std::string>& env_overrides = {});

}  // namespace tavlio::platform
