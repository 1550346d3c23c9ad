// A class of 30 delivering in the same minute: 30 machines (one delivery service
// each, with its own outbox) send a 1 MiB record and a 40 KiB Word document to one
// Apache mod_dav server over TLS at the same moment. Prints the time until the
// server has confirmed all of them and the requests each delivery cost.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "delivery/delivery_service.h"
#include "webdav_rig.h"

namespace fs = std::filesystem;
using namespace tavlio;

int main() {
  constexpr int kStudents = 30;
  testing::WebDavServer server;
  platform::TempDir root;
  if (!root.create("tavlio-bench-delivery-").empty()) return 1;
  std::mt19937 random(5);
  std::vector<std::unique_ptr<delivery::DeliveryService>> machines;
  std::vector<fs::path> desktops;
  for (int i = 0; i < kStudents; ++i) {
    const fs::path machine = root.path() / ("pc-" + std::to_string(i));
    fs::create_directories(machine / "Desktop");
    for (const auto& [ext, size] : {std::pair<const char*, std::size_t>{".tavlio", 1 << 20}, {".docx", 40 << 10}}) {
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(random() & 0xff);
      std::ofstream(machine / "Desktop" / ("Elev_" + std::to_string(i) + "_Oppgave_0123456789ab" + ext), std::ios::binary)
          << bytes;
    }
    delivery::ServiceSettings settings;
    settings.outbox_dir = machine / "outbox";
    settings.target = [&server] { return Result<delivery::DavTarget>::ok(server.target("dav")); };
    machines.push_back(std::make_unique<delivery::DeliveryService>(settings));
    desktops.push_back(machine / "Desktop");
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kStudents; ++i) {
    const std::string base = "Elev_" + std::to_string(i) + "_Oppgave_0123456789ab";
    machines[i]->enqueue(desktops[i], {base + ".tavlio", base + ".docx"}, "0123456789ab" + std::string(52, '0'));
  }
  int requests = 0;
  bool all = true;
  for (auto& m : machines) {
    all = m->wait_until_idle(std::chrono::seconds(120)) && all;
    requests += m->requests();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int arrived = 0;
  for (int i = 0; i < kStudents; ++i)
    arrived += fs::exists(server.folder("dav") / ("Elev_" + std::to_string(i) + "_Oppgave_0123456789ab.tavlio"));
  std::printf("delivery_30_parallel_all_confirmed: %.2f s (target: < 10 s)\n", seconds);
  std::printf("delivery_requests_per_delivery: %.1f requests (target: < 6 requests)\n",
              static_cast<double>(requests) / kStudents);
  if (arrived != kStudents) std::fprintf(stderr, "bench/delivery: only %d of %d deliveries arrived\n", arrived, kStudents);
  return all && arrived == kStudents ? 0 : 1;
}
