/*
 * Gives a test its own WebDAV server, with the addresses, certificates and client settings needed
 * to reach it. WebDavServer picks a port, creates a temporary directory and starts the server
 * through a control script; stopping, killing and starting again reuse the same port and
 * directory, so addresses handed out earlier stay valid. Everything outside the process goes
 * through std::system, which is why paths pass through shell_quote first.
 */
#pragma once
// A real WebDAV server for the delivery tests and the bench: Apache httpd with
// mod_dav on a free loopback port, TLS with a test certificate authority
// (tests/support/webdav-server does the work).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "delivery/webdav_client.h"
#include "platform/temp_dir.h"

namespace tavlio::testing {

// Binding to port 0, left by the zeroed address, makes the kernel choose a free port, and
// getsockname reads it back. The socket is closed before returning so that the server can bind the
// port itself.
inline int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Inside single quotes the shell treats nothing as special except the closing quote, so each quote
// in the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class WebDavServer {
 public:
  WebDavServer() : port_(free_loopback_port()) {
    if (auto e = dir_.create("tavlio-dav-"); !e.empty()) throw std::runtime_error(e);
    if (!control("start", std::to_string(port_))) throw std::runtime_error("the WebDAV server did not start");
  }
  // The server stops first, since open files would keep the disk busy. The unmount has to happen
  // in this body because dir_, which holds the mount point, is destroyed right after it.
  ~WebDavServer() {
    control("stop");
    if (mounted_) std::system(("umount " + shell_quote(folder("full").string())).c_str());
  }
  // A copy would stop the same server a second time.
  WebDavServer(const WebDavServer&) = delete;
  WebDavServer& operator=(const WebDavServer&) = delete;

  bool start() { return control("start", std::to_string(port_)); }
  void stop() { control("stop"); }
  void kill() { control("kill"); }

  std::string url(const std::string& folder_name) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + folder_name + "/";
  }
  std::filesystem::path folder(const std::string& folder_name) const { return dir_.path() / folder_name; }
  std::filesystem::path ca_file() const { return dir_.path() / "ca.crt"; }
  std::filesystem::path other_ca_file() const { return dir_.path() / "other-ca.crt"; }

  // A target on `folder_name`: "dav" needs the password, the others none.
  delivery::DavTarget target(const std::string& folder_name) const {
    delivery::DavTarget t;
    t.folder_url = url(folder_name);
    // The comma joins both assignments into one statement, so the `if` governs the password as
    // well.
    if (folder_name == "dav") t.user = "drop", t.password = "drop-secret";
    t.ca_file = ca_file().string();
    t.connect_timeout_seconds = 5;
    t.stall_timeout_seconds = 5;
    return t;
  }

  // Mounts a small file system of its own under /full/ and fills it, so the server
  // answers 507; false when this machine cannot mount one (not root).
  bool make_full_disk() {
    const std::string image = (dir_.path() / "full.img").string();
    const std::string full = folder("full").string();
    // The chain stops at the first step that fails. dd is meant to run until the 1 MiB disk is
    // full and therefore ends with an error; the `true` after it hides that, so the status tells
    // only whether the disk was made and mounted.
    const std::string commands = "truncate -s 1M " + shell_quote(image) + " && mkfs.ext2 -q -F " + shell_quote(image) +
                                 " && mount -o loop " + shell_quote(image) + " " + shell_quote(full) + " && chmod 777 " +
                                 shell_quote(full) + " && (dd if=/dev/zero of=" + shell_quote(full + "/filler") +
                                 " bs=16k 2>/dev/null; true)";
    mounted_ = std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
    return mounted_;
  }
  // Makes room again while the file system stays mounted.
  void free_disk() { std::filesystem::remove(folder("full") / "filler"); }

 private:
  // Returns true only for exit status 0. `command` and `extra` reach the shell unquoted and must
  // be plain words or numbers.
  bool control(const std::string& command, const std::string& extra = "") {
    const std::string script = std::string(TAVLIO_SOURCE_DIR) + "/tests/support/webdav-server";
    return std::system((shell_quote(script) + " " + command + " " + shell_quote(dir_.path().string()) + " " + extra).c_str()) ==
           0;
  }

  platform::TempDir dir_;
  int port_;
  bool mounted_ = false;
};

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavlio::testing
