// The command-line plumbing both simulator programs share: the common
// options, the port line they print once they listen, and the run until a
// signal or the time limit.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "sim_options.h"

namespace ovx::sim {

struct SimCommandLine {
  std::string dataFile;
  std::string address = "127.0.0.1";
  int tcpPort = 0;
  int udpPort = -1;  // -1: no UDP link
  bool search = false;
  int maxSeconds = 0;
  int eventEvery = 0;
};

// Adds --data, --port, --udp-port, --search, then the device's own options
// (`deviceOptions`), then --address, --max-seconds, --event-every.
void addSimOptions(CLI::App& app, SimCommandLine* line, const char* dataHelp,
                   const char* eventHelp, const std::function<void()>& deviceOptions);

// Blocks SIGINT and SIGTERM in the calling thread. Called before the
// simulator starts its threads (they inherit the mask), so that only
// runUntilStopped takes them.
void blockStopSignals();

// "<program> tcp=N[ udp=N][ search=65535]" on standard output, flushed.
void printPortLine(const char* program, unsigned tcpPort, const SimCommandLine& line,
                   unsigned udpPort);

// Returns at SIGINT or SIGTERM, or after line.maxSeconds (0: no limit);
// calls `event` every line.eventEvery seconds (0: never).
void runUntilStopped(const SimCommandLine& line, const std::function<void()>& event);

}  // namespace ovx::sim
