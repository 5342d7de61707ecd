/*
 * Runs a simulated terminal for the lifetime of each SimTerminal object and opens engine handles
 * against it over the loopback address. One link value picks both the comm library and the
 * matching port, so the same test body serves TCP and UDP. The constructor asks for port 0, so the
 * real port numbers can be read only after the start has succeeded.
 */
#include "engine_sim.h"

#include <gtest/gtest.h>

namespace ovx::test {

SimTerminal::SimTerminal(bool search) {
  sim::TerminalSimOptions options;
  options.tcpPort = 0;
  options.udpPort = 0;
  options.search = search;
  std::string error;
  ok_ = sim_.start(options, &error);
  EXPECT_TRUE(ok_) << error;
}

SimTerminal::~SimTerminal() { sim_.stop(); }

std::vector<sim::TerminalPacket> SimTerminal::received(uint16_t command) const {
  std::vector<sim::TerminalPacket> out;
  // Search traffic is left out so that counts cover only what an opened session sent.
  for (auto& p : sim_.packets())
    if (p.command == command && p.link != sim::TerminalLink::Search) out.push_back(p);
  return out;
}

const char* linkLibrary(Link link) { return link == Link::Tcp ? "tcpcomm.qdl" : "netlnk.qdl"; }

uint16_t linkPort(SimTerminal& t, Link link) {
  return link == Link::Tcp ? t.tcpPort() : t.udpPort();
}

std::string linkParamName(const ::testing::TestParamInfo<Link>& param) {
  return param.param == Link::Tcp ? "Tcp" : "Udp";
}

void ignoreEvent(int, int, int, intptr_t) {}

void* openInit(SimTerminal& t, Link link, int password) {
  return XEMBPRO_INIT(linkLibrary(link), "127.0.0.1", linkPort(t, link), 0, ignoreEvent, 7,
                      password);
}

void* openInitEx(SimTerminal& t, Link link, int password, const char* phone) {
  return XEMBPRO_INITEX(linkLibrary(link), "127.0.0.1", linkPort(t, link), 0, ignoreEvent, 7,
                        password, phone);
}

Bytes patternBytes(size_t n, uint32_t seed, bool compressible) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The compressible form stays within 0 to 8 and repeats with period three inside each run of
    // 64; at i = 130 it is 2 + 1 = 3. The other form takes the top byte because the low bits of
    // this generator repeat quickly.
    b[i] = compressible ? static_cast<uint8_t>((i / 64) % 7 + (i % 3)) : static_cast<uint8_t>(x >> 24);
  }
  return b;
}

}  // namespace ovx::test
