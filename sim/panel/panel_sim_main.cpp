// ovx-panel-sim: a simulated access-control panel on loopback, for
// developing and demonstrating panel clients without hardware.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panel_serial.h"
#include "panel_sim.h"
#include "sim_main.h"

namespace {

// Looks for the key at the row's start or right after a tab, so asking for "Pin" never hits the
// tail of a longer field name. The match is case-sensitive, and a missing field gives an empty
// string. For the last field the tab search returns npos, and substr clips the oversized count to
// the end of the row.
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
  // A missing or non-numeric LockCount converts to 0; raising it to 1 keeps the modulo below from
  // dividing by zero.
  const int doors = std::max(1, std::atoi(sim.param("LockCount").c_str()));
  ovx::sim::RealtimeEvent e;
  // Without users the event still goes out, with number 0 and an empty pin.
  if (!users.empty()) {
    const std::string& u = users[n % users.size()];
    e.text = fieldOf(u, "Pin");
    e.number = static_cast<uint32_t>(std::strtoul(fieldOf(u, "CardNo").c_str(), nullptr, 10));
    e.number2 = static_cast<uint32_t>(std::strtoul(e.text.c_str(), nullptr, 10));
  }
  e.verified = 1;
  // Doors count from 1: with 4 doors, n = 5 gives 1 + 5 % 4 = 2.
  e.door = static_cast<uint8_t>(1 + n % static_cast<unsigned>(doors));
  sim.pushEvent(e);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated access-control panel on loopback"};
  ovx::sim::SimCommandLine line;
  std::string password;
  bool noSession = false;
  bool noHash = false;
  std::string serialPath;
  int busAddress = 0;
  ovx::sim::addSimOptions(app, &line, "data file: tables, parameters, rows",
                          "queue a card-swipe event every this many seconds (0 = never)", [&] {
    app.add_option("--password", password,
                   "communication password (overrides the data file's ComPwd)");
    app.add_flag("--no-session", noSession, "behave as a panel without sessions");
    app.add_flag("--no-hash", noHash, "behave as a panel without the upload hash command");
    app.add_option("--serial", serialPath, "also serve a serial line: a tty or pseudo-terminal path");
    app.add_option("--bus-address", busAddress, "RS-485 bus address on the serial line (1-255; 0 = any)")
        ->check(CLI::Range(0, 255));
  });
  CLI11_PARSE(app, argc, argv);

  ovx::sim::PanelSim sim;
  std::string error;
  if (!sim.loadDataFile(line.dataFile, &error)) {
    std::fprintf(stderr, "ovx-panel-sim: %s\n", error.c_str());
    return 2;
  }
  if (!password.empty()) sim.setPassword(password);
  sim.setSessions(!noSession);
  sim.setHash(!noHash);
  sim.setRecording(false);  // nobody reads the record here

  ovx::sim::blockStopSignals();
  if (!sim.start(ovx::sim::linkOptions<ovx::sim::PanelSimOptions>(line), &error)) {
    std::fprintf(stderr, "ovx-panel-sim: %s\n", error.c_str());
    return 1;
  }
  ovx::sim::PanelSerial serial(sim);
  if (!serialPath.empty()) {
    ovx::sim::PanelSerialOptions so;
    so.path = serialPath;
    so.busAddress = static_cast<uint8_t>(busAddress);
    if (!serial.start(so, &error)) {
      std::fprintf(stderr, "ovx-panel-sim: %s\n", error.c_str());
      sim.stop();
      return 1;
    }
  }
  ovx::sim::printPortLine("ovx-panel-sim", sim.tcpPort(), line, sim.udpPort());
  unsigned swipes = 0;
  ovx::sim::runUntilStopped(line, [&] { pushSwipe(sim, swipes++); });
  serial.stop();
  sim.stop();
  return 0;
}
