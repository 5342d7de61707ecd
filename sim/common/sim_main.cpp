/*
 * Turns the command line into a SimCommandLine and keeps the main thread waiting while the
 * simulator's own threads work. The options are registered first and filled in when the CLI parser
 * runs. Signals are then blocked before any thread starts, the port line follows once the sockets
 * are bound, and the wait comes last. Blocking and waiting take their signals from one shared set,
 * because sigtimedwait can only collect a signal that is held pending.
 */
#include "sim_main.h"

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace ovx::sim {

namespace {

sigset_t stopSignals() {
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  return sigs;
}

}  // namespace

void addSimOptions(CLI::App& app, SimCommandLine* line, const char* dataHelp,
                   const char* eventHelp, const std::function<void()>& deviceOptions) {
  app.add_option("--data", line->dataFile, dataHelp)->required()->check(CLI::ExistingFile);
  app.add_option("--port", line->tcpPort, "TCP port (0 = chosen by the system)")
      ->required()
      ->check(CLI::Range(0, 65535));
  app.add_option("--udp-port", line->udpPort,
                 "also serve UDP on this port (0 = chosen by the system)")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--search", line->search, "answer searches on 127.255.255.255:65535");
  if (deviceOptions) deviceOptions();
  app.add_option("--address", line->address, "loopback address to bind")->capture_default_str();
  app.add_option("--max-seconds", line->maxSeconds,
                 "exit after this many seconds (0 = run until a signal)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--event-every", line->eventEvery, eventHelp)->check(CLI::NonNegativeNumber);
}

void blockStopSignals() {
  const sigset_t sigs = stopSignals();
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
}

void printPortLine(const char* program, unsigned tcpPort, const SimCommandLine& line,
                   unsigned udpPort) {
  std::printf("%s tcp=%u", program, tcpPort);
  // Tests the requested port, not the bound one: a request for 0 prints the port the system chose,
  // and the default of -1 prints nothing.
  if (line.udpPort >= 0) std::printf(" udp=%u", udpPort);
  if (line.search) std::printf(" search=65535");
  std::printf("\n");
  // Standard output to a pipe is fully buffered, so without the flush a script waiting for this
  // line would hang.
  std::fflush(stdout);
}

void runUntilStopped(const SimCommandLine& line, const std::function<void()>& event) {
  const sigset_t sigs = stopSignals();
  const auto start = std::chrono::steady_clock::now();
  auto nextEvent = start + std::chrono::seconds(line.eventEvery);
  for (;;) {
    // The wait ends after at most 200 ms, so events and the time limit can come about that late.
    timespec tick{0, 200 * 1000 * 1000};
    const int sig = sigtimedwait(&sigs, nullptr, &tick);
    if (sig == SIGINT || sig == SIGTERM) return;
    const auto now = std::chrono::steady_clock::now();
    if (line.eventEvery > 0 && now >= nextEvent) {
      if (event) event();
      // Steps from the planned time, not from now, so lateness does not add up: with 5 seconds,
      // events stay due at 5, 10 and 15.
      nextEvent += std::chrono::seconds(line.eventEvery);
    }
    if (line.maxSeconds > 0 && now - start >= std::chrono::seconds(line.maxSeconds)) return;
  }
}

}  // namespace ovx::sim
