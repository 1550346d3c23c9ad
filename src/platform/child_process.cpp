/*
 * Runs a program to its end or a time limit and collects its output and exit status. The child
 * gets its own process group and one pipe for both stdout and stderr. The parent alternates
 * between checking for exit and reading the pipe, then drains it, kills the group and only then
 * reaps the child.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace tavlio::platform {
namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

void read_available(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // Output past the limit is still read but dropped; otherwise the pipe would fill and the
      // child would block in its writes.
      if (out.size() < kMaxOutput) out.append(buffer, std::min<std::size_t>(n, kMaxOutput - out.size()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Getting here with a writer still alive needs a non-blocking `fd`; a blocking one would hang
    // in read.
    return;  // EOF or EAGAIN
  }
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// True once the child has ended; it stays a zombie (not reaped), so its process
// group id cannot be reused before we kill what is left of the group.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  // With WNOHANG and no exit yet, waitid succeeds and si_pid stays 0. ECHILD means there is no
  // child left to wait for, so it counts as ended.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return decode_status(status);
}

}  // namespace

ChildOutcome run_child_process(const std::vector<std::string>& argv, int timeout_seconds,
                               const std::vector<std::string>& env_overrides) {
  ChildOutcome outcome;
  if (argv.empty()) {
    outcome.error = "no program given";
    return outcome;
  }
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 below
  // do not carry the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    outcome.error = std::string("could not create a pipe: ") + std::strerror(errno);
    return outcome;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals would pass through exec, so the child starts with none blocked and
  // all at their defaults.
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigfillset(&default_signals);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  // 0 makes the child the leader of a new group whose id is its pid, so the kill below reaches its
  // descendants but not this process.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  std::vector<char*> env;
  for (const std::string& o : env_overrides) env.push_back(const_cast<char*>(o.c_str()));
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& o : env_overrides)
      if (entry.substr(0, entry.find('=') + 1) == std::string_view(o).substr(0, o.find('=') + 1)) replaced = true;
    if (!replaced) env.push_back(*e);
  }
  env.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.data());
  // After the spawn the parent also closes its write end; while it held one, the pipe would never
  // report a hang-up.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (rc != 0) {
    ::close(pipe_fds[0]);
    outcome.error = "could not start " + argv[0] + ": " + std::strerror(rc);
    return outcome;
  }
  outcome.started = true;
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);

  // The steady clock keeps a change of the system time from moving the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool pipe_open = true;
  for (;;) {
    if (has_exited(pid)) break;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      outcome.timed_out = true;
      break;
    }
    // At most 50 ms, because an exit may not wake poll when a descendant still holds the pipe. The
    // + 1 keeps a remainder under a millisecond from becoming 0 and spinning.
    int wait_ms = static_cast<int>(
        std::min<long long>(50, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    // Once hung up, the pipe would make poll return at once every time, so the loop sleeps
    // instead.
    if (pipe_open) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (::poll(&p, 1, wait_ms) > 0) {
        if (p.revents & POLLIN) read_available(pipe_fds[0], outcome.output);
        else if (p.revents & (POLLHUP | POLLERR))
          pipe_open = false;
      }
    } else {
      ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
    }
  }
  // Picks up what was written between the last read and the exit.
  read_available(pipe_fds[0], outcome.output);
  // Whatever the child left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  ::close(pipe_fds[0]);
  // Must follow the kill: after a timeout the child may still be running, and this wait has no
  // limit.
  outcome.exit_status = reap(pid);
  return outcome;
}

}  // namespace tavlio::platform
