// ovx-terminal-sim: a simulated attendance terminal on loopback, for
// developing and demonstrating terminal clients without hardware.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_main.h"
#include "terminal_serial.h"
#include "terminal_sim.h"

// Builds one simulator from the command line and the data file, then serves it over the network
// link and, when a path is given, over a serial line too. Overrides are applied after the data
// file loads and before any link starts, so they win over its values. Until stopped, a callback
// feeds it punches.
int main(int argc, char** argv) {
  CLI::App app{"Simulated attendance terminal on loopback"};
  ovx::sim::SimCommandLine line;
  std::string key, kindName;
  std::string serialPath;
  // The 0-255 check on the option lets the later cast to uint8_t keep the value.
  int busAddress = 0;
  ovx::sim::addSimOptions(
      app, &line, "data file: settings, options, users, templates, logs",
      "punch of the next user every this many seconds (0 = never)", [&] {
        app.add_option("--key", key, "communication key (a number; overrides the data file's key)");
        app.add_option("--class", kindName,
                       "terminal class: mono, mono_noos, tft, tft_noos, large, large_wifi "
                       "(overrides the data file's options, version and PIN width of that class)");
        app.add_option("--serial", serialPath,
                       "also serve a serial line: a tty or pseudo-terminal path");
        app.add_option("--bus-address", busAddress,
                       "RS-485 bus address on the serial line (1-255; 0 = any)")
            ->check(CLI::Range(0, 255));
      });
  CLI11_PARSE(app, argc, argv);

  ovx::sim::TerminalSim sim;
  std::string error;
  if (!sim.loadDataFile(line.dataFile, &error)) {
    std::fprintf(stderr, "ovx-terminal-sim: %s: %s\n", line.dataFile.c_str(), error.c_str());
    return 2;
  }
  if (!key.empty()) {
    char* end = nullptr;
    const unsigned long k = std::strtoul(key.c_str(), &end, 10);
    // Parsing stops at the first character that is no digit, so "12x" leaves end on the x and is
    // refused.
    if (*end != 0 || k > 0xFFFFFFFFul) {
      std::fprintf(
          stderr, "ovx-terminal-sim: --key must be a decimal number\n");  // the value is not echoed
      return 2;
    }
    sim.setCommKey(static_cast<uint32_t>(k));
    key.assign(key.size(), '\0');
  }
  if (!kindName.empty()) {
    ovx::sim::TerminalKind kind;
    if (!ovx::sim::terminalKindFromName(kindName, &kind)) {
      std::fprintf(stderr, "ovx-terminal-sim: unknown --class %s\n", kindName.c_str());
      return 2;
    }
    sim.setTerminalClass(kind);
  }
  sim.setRecording(false);  // nobody reads the record here

  // Must precede start(): a new thread inherits its creator's signal mask.
  ovx::sim::blockStopSignals();
  if (!sim.start(ovx::sim::linkOptions<ovx::sim::TerminalSimOptions>(line), &error)) {
    std::fprintf(stderr, "ovx-terminal-sim: %s\n", error.c_str());
    return 1;
  }
  // Declared after sim, which it is built from, so it is destroyed first.
  ovx::sim::TerminalSerial serial(sim);
  if (!serialPath.empty()) {
    ovx::sim::TerminalSerialOptions so;
    so.path = serialPath;
    so.busAddress = static_cast<uint8_t>(busAddress);
    if (!serial.start(so, &error)) {
      std::fprintf(stderr, "ovx-terminal-sim: %s\n", error.c_str());
      sim.stop();
      return 1;
    }
  }
  ovx::sim::printPortLine("ovx-terminal-sim", sim.tcpPort(), line, sim.udpPort());
  // Copied once, so users added later get no punches.
  const auto users = sim.users();
  size_t punches = 0;
  ovx::sim::runUntilStopped(line, [&] {
    if (users.empty()) return;
    // With three users, punches 0 to 3 go to users 0, 1, 2, 0 with last argument 0, 1, 0, 1. The
    // empty check above prevents a modulo by zero.
    sim.pushAttendanceEvent(users[punches % users.size()], 1, static_cast<uint8_t>(punches % 2));
    ++punches;
  });
  serial.stop();
  sim.stop();
  return 0;
}
