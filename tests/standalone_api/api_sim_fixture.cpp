#include "api_fixture.h"

namespace ovx::test {

std::string netName(const ::testing::TestParamInfo<Net>& info) {
  return info.param == Net::Tcp ? "Tcp" : "Udp";
}

void ignoreEvent(int, int, int, intptr_t) {}

void ApiSimTest::SetUp() {
  sim::TerminalSimOptions options;
  options.tcpPort = 0;
  options.udpPort = 0;
  std::string error;
  ASSERT_TRUE(sim.start(options, &error)) << error;
}

void ApiSimTest::TearDown() {
  for (void* h : handles) X_Close(h);
  sim.stop();
}

void* ApiSimTest::track(void* handle) {
  if (handle != nullptr) handles.push_back(handle);
  return handle;
}

void* ApiSimTest::connect(Net net, int password) {
  if (net == Net::Tcp)
    return track(X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 7, password));
  return track(X_Connect_NET("127.0.0.1", sim.udpPort(), ignoreEvent, 7, password));
}

std::vector<sim::TerminalPacket> ApiSimTest::received(uint16_t command) const {
  std::vector<sim::TerminalPacket> out;
  for (const auto& p : sim.packets())
    if (p.command == command && p.link != sim::TerminalLink::Search) out.push_back(p);
  return out;
}

namespace {

std::string textOf(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  const size_t zero = s.find('\0');
  return zero == std::string::npos ? s : s.substr(0, zero);
}

}  // namespace

std::vector<std::string> ApiSimTest::optionReads() const {
  std::vector<std::string> out;
  for (const auto& p : received(11)) out.push_back(textOf(p.data));
  return out;
}

std::vector<std::string> ApiSimTest::optionWrites() const {
  std::vector<std::string> out;
  for (const auto& p : received(12)) out.push_back(textOf(p.data));
  return out;
}

}  // namespace ovx::test
