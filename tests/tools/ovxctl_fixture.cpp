/*
 * Runs the ovxctl binary through the shell and starts simulated devices in the test process for it
 * to talk to. A fixture loads a sample data file and starts its simulator on port 0; the
 * connection text is then built from the port the simulator reports, so it can be asked for only
 * after SetUp. Helpers such as panel() put that text before the verb words and hand everything to
 * runTool, which collects the exit code and both output streams. The remaining functions make file
 * names, device times and templates that the tests compare against.
 */
#include "ovxctl_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "sim/terminal/terminal_time.h"
#include "template/template_codec.h"

namespace ovx::test {
namespace {

// Makes one shell word of any text. Within single quotes the shell expands nothing, so only the
// quote itself needs care: it closes the string, adds an escaped quote and opens it again, as it's
// becomes 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A newline at the end adds no empty element, while blank lines inside are kept: "a\n\nb\n" gives
// "a", "" and "b". A carriage return before the newline is dropped.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& input) {
  const std::string errPath = testPath("err"), inPath = testPath("in");
  {
    // The inner block closes the stream, which flushes the input to disk before the tool opens it.
    std::ofstream in(inPath, std::ios::binary);
    in << input;
  }
  std::string cmd = quoted(std::string(OVX_BINARY_DIR) + "/bin/ovxctl");
  for (const auto& a : args) cmd += " " + quoted(a);
  // Standard output comes through the pipe and standard error through a file, so the two never
  // mix.
  cmd += " <" + quoted(input.empty() ? "/dev/null" : inPath) + " 2>" + quoted(errPath);
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  // If the shell cannot be started the result keeps its default exit code of -1.
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  // A status that is not a normal exit is also reported as -1, which no expected code equals.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = slurp(errPath);
  // Lines starting with "OVX " are the library's log and stay only in r.err, so tests can count
  // the tool's own error lines.
  for (const auto& line : lines(r.err))
    if (!line.empty() && line.rfind("OVX ", 0) != 0) r.errors.push_back(line);
  std::remove(errPath.c_str());
  std::remove(inPath.c_str());
  return r;
}

void OvxctlPanelTest::SetUp() {
  std::string error;
  // A failed ASSERT here skips the test body, but googletest still calls TearDown, so stop() may
  // meet a simulator that was not started.
  ASSERT_TRUE(sim.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/panel/sample-panel.txt", &error)) << error;
  sim::PanelSimOptions opts;
  opts.tcpPort = 0;
  ASSERT_TRUE(sim.start(opts, &error)) << error;
}

void OvxctlPanelTest::TearDown() { sim.stop(); }

std::string OvxctlPanelTest::connection(const std::string& extra) const {
  return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()) + extra;
}

ToolRun OvxctlPanelTest::panel(const std::vector<std::string>& verb, const std::string& input,
                               const std::string& extra) {
  std::vector<std::string> args = {"panel", "--connect", connection(extra), "--timeout", "3000"};
  args.insert(args.end(), verb.begin(), verb.end());
  return runTool(args, input);
}

int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address asks for port 0, for which the kernel picks a free one; getsockname then
  // reads it back. The socket never listens, so connecting to the port is refused. A failure
  // returns 0.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string testPath(const std::string& what) {
  // The counter is raised before use, so the first path of process 812 for "err" ends in
  // "ovxctl-812-1-err". No file is created here.
  static std::atomic<int> n{0};
  return std::string(::testing::TempDir()) + "ovxctl-" + std::to_string(::getpid()) + "-" +
         std::to_string(++n) + "-" + what;
}

void OvxctlSampleTerminalTest::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal.txt", &error)) << error;
  sim::TerminalSimOptions opts;
  opts.tcpPort = 0;
  ASSERT_TRUE(sim.start(opts, &error)) << error;
}

void OvxctlSampleTerminalTest::TearDown() { sim.stop(); }

std::string OvxctlSampleTerminalTest::connection(const std::string& extra) const {
  return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()) + extra;
}

ToolRun OvxctlSampleTerminalTest::terminal(const std::vector<std::string>& verb, const std::string& extra,
                                           const std::string& input) {
  std::vector<std::string> args = {"terminal", "--connect", connection(extra), "--timeout", "3000"};
  args.insert(args.end(), verb.begin(), verb.end());
  return runTool(args, input);
}

void OvxctlPanelAndTerminalTest::SetUp() {
  OvxctlPanelTest::SetUp();
  std::string error;
  ASSERT_TRUE(terminal.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal.txt", &error))
      << error;
  sim::TerminalSimOptions opts;
  opts.tcpPort = 0;
  ASSERT_TRUE(terminal.start(opts, &error)) << error;
}

void OvxctlPanelAndTerminalTest::TearDown() {
  // Stops in the reverse order of SetUp.
  terminal.stop();
  OvxctlPanelTest::TearDown();
}

std::string OvxctlPanelAndTerminalTest::terminalText(const std::string& extra) const {
  return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(terminal.tcpPort()) + extra;
}

uint32_t deviceTime(int year, int month, int day, int hour, int minute, int second) {
  sim::term::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return sim::term::encodeDeviceTime(t);
}

std::string timeText(uint32_t deviceTime) {
  const sim::term::DateTime t = sim::term::decodeDeviceTime(deviceTime);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

std::vector<uint8_t> readableTemplate(uint32_t seed) {
  std::mt19937 rng(seed);
  // Draws come from one generator, so the order of the assignments below decides the values.
  // Reordering them gives another template for the same seed.
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto f = std::make_unique<tpl::Features>();
  std::memset(f.get(), 0, sizeof(tpl::Features));
  f->MinutiaCount = 40;
  for (int i = 0; i < f->MinutiaCount; ++i) {
    f->X[i] = in(0, 511);
    f->Y[i] = in(0, 511);
    f->T[i] = in(0, 5);
    f->D[i] = in(0, 239);
    f->C[i] = in(0, 100);
  }
  std::memset(f->BO.Field, 255, sizeof f->BO.Field);
  // The buffer is kMaxTemplateRead bytes longer than writeFormat33 may fill, and the converter
  // below is given this whole length, zero tail included, not just the n bytes written.
  std::vector<uint8_t> written(tpl::kMaxTemplateSize + tpl::kMaxTemplateRead, 0);
  const int n = tpl::writeFormat33(false, *f, written.data(), tpl::kMaxTemplateSize);
  if (n <= 0) return {};
  std::vector<uint8_t> out(tpl::kMaxTemplateSize, 0);
  const int m = tpl::testTemplate41(written.data(), written.size(), out.data(), out.size());
  // Failure of either step gives an empty vector, so callers check the size before they use it.
  out.resize(m > 0 ? static_cast<size_t>(m) : 0);
  return out;
}

}  // namespace ovx::test
