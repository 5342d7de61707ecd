// Runs the built ovxctl as a separate process against a panel simulated in
// this process, and hands back its exit code, output and error lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel_sim.h"
#include "terminal_sim.h"

namespace ovx::test {

struct ToolRun {
  int exitCode = -1;
  std::string out;                  // standard output
  std::string err;                  // standard error, whole
  std::vector<std::string> errors;  // its lines other than the library's log
};

// Runs ovxctl with these arguments (each passed as one word), standard input
// from `input` (none: /dev/null).
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = "");

// The sample panel of sim/panel on 127.0.0.1, an OS-chosen TCP port.
class OvxctlPanelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // "protocol=TCP,address=127.0.0.1,port=N" plus `extra`.
  std::string connection(const std::string& extra = "") const;
  // ovxctl panel --connect <connection> --timeout 3000 <verb...>
  ToolRun panel(const std::vector<std::string>& verb, const std::string& input = "",
                const std::string& extra = "");

  sim::PanelSim sim;
};

// The sample terminal of user numbers (sim/terminal/sample-terminal.txt) on
// 127.0.0.1, an OS-chosen TCP port.
class OvxctlSampleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // "protocol=TCP,address=127.0.0.1,port=N" plus `extra`.
  std::string connection(const std::string& extra = "") const;
  // ovxctl terminal --connect <connection(extra)> --timeout 3000 <verb...>,
  // standard input from `input`.
  ToolRun terminal(const std::vector<std::string>& verb, const std::string& extra = "",
                   const std::string& input = "");

  sim::TerminalSim sim;
};

// The sample panel (as OvxctlPanelTest) beside the sample terminal of user
// numbers, each on 127.0.0.1 at an OS-chosen TCP port.
class OvxctlPanelAndTerminalTest : public OvxctlPanelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The terminal's "protocol=TCP,address=127.0.0.1,port=N" plus `extra`.
  std::string terminalText(const std::string& extra = "") const;

  sim::TerminalSim terminal;
};

// A time of the simulated terminal's calendar as its device time.
uint32_t deviceTime(int year, int month, int day, int hour, int minute, int second);
// A template the library's converter reads, in the form it uploads
// (converted once, so a second conversion keeps every byte): format 33
// made from a seeded feature set, within the 1,011 bytes of an upload.
std::vector<uint8_t> readableTemplate(uint32_t seed);

// A device time as ovxctl shows it: "YYYY-MM-DD hh:mm:ss".
std::string timeText(uint32_t deviceTime);

// A loopback TCP port nothing listens on (bound, then closed).
int closedPort();

std::vector<std::string> lines(const std::string& text);

// A whole file as bytes (empty when it cannot be read), and a file replaced
// by these bytes.
std::string slurp(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A file path under the test folder of its own (process id and a counter in
// the name), so runs of the same test on one machine never share a file.
std::string testPath(const std::string& what);

}  // namespace ovx::test
