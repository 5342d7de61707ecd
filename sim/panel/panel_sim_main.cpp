// ovx-panel-sim: a simulated access-control panel on loopback, for
// developing and demonstrating panel clients without hardware.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <csignal>
#include <cstdio>
#include <chrono>
#include <pthread.h>

#include "panel_sim.h"

namespace {

std::string fieldOf(const std::string& row, const std::string& name) {
  const std::string key = name + "=";
  size_t at = row.rfind(key, 0) == 0 ? 0 : row.find("\t" + key);
  if (at == std::string::npos) return "";
  at = row.find('=', at) + 1;
  return row.substr(at, row.find('\t', at) - at);
}

// A card swipe of the next user, at the next door: keeps a demo's realtime
// view moving.
void pushSwipe(ovx::sim::PanelSim& sim, unsigned n) {
  const auto users = sim.rows("user");
  const int doors = std::max(1, std::atoi(sim.param("LockCount").c_str()));
  ovx::sim::RealtimeEvent e;
  if (!users.empty()) {
    const std::string& u = users[n % users.size()];
    e.text = fieldOf(u, "Pin");
    e.number = static_cast<uint32_t>(std::strtoul(fieldOf(u, "CardNo").c_str(), nullptr, 10));
    e.number2 = static_cast<uint32_t>(std::strtoul(e.text.c_str(), nullptr, 10));
  }
  e.verified = 1;
  e.door = static_cast<uint8_t>(1 + n % static_cast<unsigned>(doors));
  sim.pushEvent(e);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated access-control panel on loopback"};
  std::string dataFile;
  std::string password;
  ovx::sim::PanelSimOptions opts;
  int udpPort = -1;
  bool noSession = false;
  bool noHash = false;
  int maxSeconds = 0;
  int eventEvery = 0;
  app.add_option("--data", dataFile, "data file: tables, parameters, rows")->required()->check(CLI::ExistingFile);
  app.add_option("--port", opts.tcpPort, "TCP port (0 = chosen by the system)")->required()->check(CLI::Range(0, 65535));
  app.add_option("--udp-port", udpPort, "also serve UDP on this port (0 = chosen by the system)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--search", opts.search, "answer searches on 127.255.255.255:65535");
  app.add_option("--password", password, "communication password (overrides the data file's ComPwd)");
  app.add_flag("--no-session", noSession, "behave as a panel without sessions");
  app.add_flag("--no-hash", noHash, "behave as a panel without the upload hash command");
  app.add_option("--address", opts.address, "loopback address to bind")->capture_default_str();
  app.add_option("--max-seconds", maxSeconds, "exit after this many seconds (0 = run until a signal)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--event-every", eventEvery, "queue a card-swipe event every this many seconds (0 = never)")
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);
  opts.udpPort = udpPort;

  ovx::sim::PanelSim sim;
  std::string error;
  if (!sim.loadDataFile(dataFile, &error)) {
    std::fprintf(stderr, "ovx-panel-sim: %s\n", error.c_str());
    return 2;
  }
  if (!password.empty()) sim.setPassword(password);
  sim.setSessions(!noSession);
  sim.setHash(!noHash);
  sim.setRecording(false);  // nobody reads the record here

  // Signals are taken by this thread only, with sigtimedwait below.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  if (!sim.start(opts, &error)) {
    std::fprintf(stderr, "ovx-panel-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("ovx-panel-sim tcp=%u", static_cast<unsigned>(sim.tcpPort()));
  if (udpPort >= 0) std::printf(" udp=%u", static_cast<unsigned>(sim.udpPort()));
  if (opts.search) std::printf(" search=65535");
  std::printf("\n");
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  auto nextEvent = start + std::chrono::seconds(eventEvery);
  unsigned swipes = 0;
  for (;;) {
    timespec tick{0, 200 * 1000 * 1000};
    const int sig = sigtimedwait(&sigs, nullptr, &tick);
    if (sig == SIGINT || sig == SIGTERM) break;
    if (eventEvery > 0 && std::chrono::steady_clock::now() >= nextEvent) {
      pushSwipe(sim, swipes++);
      nextEvent += std::chrono::seconds(eventEvery);
    }
    if (maxSeconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(maxSeconds)) break;
  }
  sim.stop();
  return 0;
}
