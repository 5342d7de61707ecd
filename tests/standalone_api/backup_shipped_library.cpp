// The shipped library as an application links it: libovx.so finds the
// compressor "backbin.qdl" beside itself (no run path to lib/ in this
// program) for a backup and restore against the terminal simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "terminal_sim.h"

namespace {

void noEvent(int, int, int, intptr_t) {}

TEST(BackupShippedLibrary, CompressorIsFoundBesideTheLibrary) {
  ovx::sim::TerminalSim sim;
  ovx::sim::TerminalSimOptions options;
  std::string error;
  ASSERT_TRUE(sim.start(options, &error)) << error;
  std::vector<uint8_t> memory(65536);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  sim.setBlockList({2});
  sim.setMemoryBlock(0xFF880000u, memory);
  void* h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), noEvent, 1, 0);
  ASSERT_NE(h, nullptr);
  char pattern[] = "/tmp/ovx-backup-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(X_BackupData(h, fd), 1);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(X_RestoreData(h, fd), 1);
  close(fd);
  std::remove(pattern);
  std::vector<uint8_t> restored;
  ASSERT_TRUE(sim.file("restore", &restored));
  EXPECT_EQ(restored, memory);
  X_Close(h);
  sim.stop();
}

}  // namespace
