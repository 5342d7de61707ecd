// A topic's table of exports, each called with one handle, and the checks
// that every export in it refuses what is no live terminal-API handle: it
// answers -1, touches nothing behind the value and sends nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "terminal_sim.h"

namespace ovx::test {

struct HandleCall {
  const char* name;
  std::function<int(void*)> call;
};

// Every call with a null handle, a value that was never a handle and
// `closed`, a handle the test has closed. Run before the test makes any
// other handle: a new one may take the freed address, and the address is
// the handle.
inline void expectDeadHandlesRefused(const std::vector<HandleCall>& calls, void* closed,
                                     const sim::TerminalSim& sim) {
  const size_t packetsBefore = sim.packets().size();
  int notAHandle = 0x55AA;
  for (const HandleCall& c : calls) {
    EXPECT_EQ(c.call(nullptr), -1) << c.name << " (null)";
    EXPECT_EQ(c.call(&notAHandle), -1) << c.name << " (never a handle)";
    EXPECT_EQ(c.call(closed), -1) << c.name << " (closed)";
  }
  EXPECT_EQ(notAHandle, 0x55AA);
  EXPECT_EQ(sim.packets().size(), packetsBefore);  // nothing went out
}

// Every call with `engine`, the engine connection behind a live handle.
inline void expectEngineConnectionRefused(const std::vector<HandleCall>& calls, void* engine,
                                          const sim::TerminalSim& sim) {
  const size_t packetsBefore = sim.packets().size();
  for (const HandleCall& c : calls)
    EXPECT_EQ(c.call(engine), -1) << c.name << " (an engine connection)";
  EXPECT_EQ(sim.packets().size(), packetsBefore);
}

}  // namespace ovx::test
