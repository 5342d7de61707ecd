// ovx-terminal-sim: a simulated attendance terminal on loopback, for
// developing and demonstrating terminal clients without hardware.
#include <CLI/CLI.hpp>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal_sim.h"

int main(int argc, char** argv) {
  CLI::App app{"Simulated attendance terminal on loopback"};
  std::string dataFile;
  std::string key;
  ovx::sim::TerminalSimOptions opts;
  int udpPort = -1;
  int maxSeconds = 0;
  int eventEvery = 0;
  app.add_option("--data", dataFile, "data file: settings, options, users, templates, logs")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--port", opts.tcpPort, "TCP port (0 = chosen by the system)")
      ->required()
      ->check(CLI::Range(0, 65535));
  app.add_option("--udp-port", udpPort, "also serve UDP on this port (0 = chosen by the system)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--search", opts.search, "answer searches on 127.255.255.255:65535");
  app.add_option("--key", key, "communication key (a number; overrides the data file's key)");
  app.add_option("--address", opts.address, "loopback address to bind")->capture_default_str();
  app.add_option("--max-seconds", maxSeconds,
                 "exit after this many seconds (0 = run until a signal)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--event-every", eventEvery,
                 "punch of the next user every this many seconds (0 = never)")
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);
  opts.udpPort = udpPort;

  ovx::sim::TerminalSim sim;
  std::string error;
  if (!sim.loadDataFile(dataFile, &error)) {
    std::fprintf(stderr, "ovx-terminal-sim: %s: %s\n", dataFile.c_str(), error.c_str());
    return 2;
  }
  if (!key.empty()) {
    char* end = nullptr;
    const unsigned long k = std::strtoul(key.c_str(), &end, 10);
    if (*end != 0 || k > 0xFFFFFFFFul) {
      std::fprintf(
          stderr, "ovx-terminal-sim: --key must be a decimal number\n");  // the value is not echoed
      return 2;
    }
    sim.setCommKey(static_cast<uint32_t>(k));
    key.assign(key.size(), '\0');
  }
  sim.setRecording(false);  // nobody reads the record here

  // Signals are taken by this thread only, with sigtimedwait below.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

  if (!sim.start(opts, &error)) {
    std::fprintf(stderr, "ovx-terminal-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("ovx-terminal-sim tcp=%u", static_cast<unsigned>(sim.tcpPort()));
  if (udpPort >= 0) std::printf(" udp=%u", static_cast<unsigned>(sim.udpPort()));
  if (opts.search) std::printf(" search=65535");
  std::printf("\n");
  std::fflush(stdout);

  const auto users = sim.users();
  const auto start = std::chrono::steady_clock::now();
  auto nextEvent = start + std::chrono::seconds(eventEvery);
  size_t punches = 0;
  for (;;) {
    timespec tick{0, 200 * 1000 * 1000};
    const int sig = sigtimedwait(&sigs, nullptr, &tick);
    if (sig == SIGINT || sig == SIGTERM) break;
    if (eventEvery > 0 && !users.empty() && std::chrono::steady_clock::now() >= nextEvent) {
      sim.pushAttendanceEvent(users[punches % users.size()], 1, static_cast<uint8_t>(punches % 2));
      ++punches;
      nextEvent += std::chrono::seconds(eventEvery);
    }
    if (maxSeconds > 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::seconds(maxSeconds))
      break;
  }
  sim.stop();
  return 0;
}
