// Backup and restore through the shipped compressor "backbin.qdl" (loaded
// by its file name, as an application would): the image of the terminal's
// blocks goes to a file and back to the terminal byte for byte; the
// compressor refuses damaged files.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "files_fixture.h"

namespace ovx::test {
namespace {

using CompressFn = int (*)(const void*, int, int*);
using ExpandFn = int (*)(int, void*, int*);

constexpr size_t kBlock = 65536;

// The compressor as a separate user of it loads it.
class Compressor {
 public:
  Compressor() : handle_(dlopen(OVX_BINARY_DIR "/lib/backbin.qdl", RTLD_NOW)) {}
  ~Compressor() {
    if (handle_) dlclose(handle_);
  }
  CompressFn compress() const { return reinterpret_cast<CompressFn>(dlsym(handle_, "CompressItToFile")); }
  ExpandFn expand() const { return reinterpret_cast<ExpandFn>(dlsym(handle_, "ExpandItFromFile")); }
  bool loaded() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

// The image a file holds, read with the compressor; empty when refused.
Bytes expandFile(const Compressor& c, const std::string& path, int capacity = 8 << 20) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return {};
  Bytes out(static_cast<size_t>(capacity));
  const int n = c.expand()(fd, out.data(), &capacity);
  ::close(fd);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool compressToFile(const Compressor& c, const std::string& path, const Bytes& image) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  int length = static_cast<int>(image.size());
  const int ok = c.compress()(image.data(), fd, &length);
  ::close(fd);
  return ok != 0;
}

class BackupTest : public ApiNetTest {
 protected:
  ScratchDir dir;
  Compressor library;
};

TEST_P(BackupTest, BackupAndRestoreRoundTrip) {
  ASSERT_TRUE(library.loaded());
  // Positions 0 and 1 give blocks (memory at 0xFF880000, table 4); code 12
  // gives none.
  const Bytes memory = patternBytes(kBlock, 3);
  sim.setBlockList({1, 4, 12});
  sim.setMemoryBlock(0xFF880000u, memory);
  sim::TerminalOpLog op{};
  op.pin = 7;
  op.operation = 3;
  op.time = 0x12345678;
  op.params[0] = 0x0102;
  op.params[3] = 0x0A0B;
  sim.addOpLog(op);
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string path = dir.file("terminal.bak");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  sim.clearPackets();
  ASSERT_EQ(X_BackupData(h, fd), 1);
  ::close(fd);
  ASSERT_EQ(readParameters(sim, 111).size(), 1u);
  EXPECT_EQ(readParameters(sim, 111)[0], (Bytes{0x00, 0x00, 0x88, 0xFF, 0x00, 0x00, 0x01, 0x00}));
  ASSERT_EQ(readParameters(sim, 7).size(), 1u);
  EXPECT_EQ(readParameters(sim, 7)[0].at(0), 4);

  // Table 4 as the table read gives it (the 16-byte operation record:
  // operator, operation, 0, time, four words) over 0xFF.
  Bytes expected = memory;
  Bytes table(kBlock, 0xFF);
  const Bytes record{7, 0, 3, 0, 0x78, 0x56, 0x34, 0x12, 2, 1, 0, 0, 0, 0, 0x0B, 0x0A};
  std::copy(record.begin(), record.end(), table.begin());
  expected.insert(expected.end(), table.begin(), table.end());
  const Bytes backedUp = expandFile(library, path);
  ASSERT_EQ(backedUp.size(), 2 * kBlock);
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), backedUp.begin()));
  EXPECT_EQ(Bytes(backedUp.begin() + kBlock, backedUp.begin() + kBlock + 20),
            Bytes(table.begin(), table.begin() + 20));
  EXPECT_EQ(backedUp, expected);

  fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  sim.clearPackets();
  ASSERT_EQ(X_RestoreData(h, fd), 1);
  ::close(fd);
  Bytes restored;
  ASSERT_TRUE(sim.file("restore", &restored));
  EXPECT_EQ(restored, expected);
  std::vector<uint16_t> order;
  for (const auto& p : sim.packets())
    if (p.command == 1003 || p.command == 14 || p.command == 110 || p.command == 1013)
      order.push_back(p.command);
  EXPECT_EQ(order, (std::vector<uint16_t>{1003, 14, 110, 1013}));
  EXPECT_EQ(received(110)[0].data, (Bytes{7, 0, 0, 0, 0, 0, 8, 0}));
}

TEST_P(BackupTest, NothingToBackUpOrRestore) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string path = dir.file("x.bak");
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  sim.setBlockList({12, 200});
  EXPECT_EQ(X_BackupData(h, out), 0);
  sim.setBlockList({0});  // a memory block the terminal will not read
  EXPECT_EQ(X_BackupData(h, out), -2);
  sim.setBlockList({4});
  EXPECT_EQ(X_BackupData(h, -1), 4);  // no file to write to
  // A count past the codes the reply carries: only the codes that came.
  sim.setBlockList({4}, 3);
  sim.clearPackets();
  EXPECT_EQ(X_BackupData(h, out), 1);
  EXPECT_TRUE(readParameters(sim, 111).empty());
  EXPECT_EQ(readParameters(sim, 7).size(), 1u);
  ::close(out);

  writeText(path, "not a backup");
  const int in = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  sim.clearPackets();
  EXPECT_EQ(X_RestoreData(h, in), 4);
  ::close(in);
  EXPECT_TRUE(received(14).empty());  // nothing cleared
}

INSTANTIATE_TEST_SUITE_P(Net, BackupTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

TEST(BackupCompressor, RoundTripAndDamagedFiles) {
  Compressor c;
  ASSERT_TRUE(c.loaded());
  ScratchDir dir;
  std::mt19937 random(7);
  Bytes noise(100000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  const Bytes regular = patternBytes(3 * kBlock, 1);
  for (const Bytes* image : {static_cast<const Bytes*>(&noise), &regular}) {
    const std::string path = dir.file("image");
    ASSERT_TRUE(compressToFile(c, path, *image));
    EXPECT_EQ(expandFile(c, path), *image);
  }
  const std::string path = dir.file("image");
  ASSERT_TRUE(compressToFile(c, path, regular));
  Bytes file;
  ASSERT_TRUE(readBytes(path, &file));
  EXPECT_LT(file.size(), regular.size());  // the regular image is stored compressed
  struct Case {
    const char* what;
    size_t at;  // byte changed (or the length kept, for "cut")
    bool cut;
  };
  const Case cases[] = {{"magic", 0, false},        {"version", 8, false},
                        {"method", 10, false},      {"image length", 12, false},
                        {"header checksum", 24, false}, {"body", 40, false},
                        {"last body byte", file.size() - 1, false},
                        {"cut in the header", 20, true}, {"cut in the body", file.size() - 1, true}};
  for (const Case& k : cases) {
    Bytes damaged = file;
    if (k.cut)
      damaged.resize(k.at);
    else
      damaged[k.at] ^= 0x01;
    writeBytes(dir.file("damaged"), damaged);
    EXPECT_TRUE(expandFile(c, dir.file("damaged")).empty()) << k.what;
  }
  // An image larger than the caller's room is refused whole.
  EXPECT_TRUE(expandFile(c, path, static_cast<int>(regular.size()) - 1).empty());
  int length = 0;
  EXPECT_EQ(c.compress()(regular.data(), 1, &length), 0);  // nothing to write
}

}  // namespace
}  // namespace ovx::test
