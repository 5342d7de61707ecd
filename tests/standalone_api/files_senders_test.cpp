// Whole files to the simulated terminal (kind and name in command 110, the
// bytes as stored), language texts, and files and data sets read back.
#include <cstring>

#include "files_fixture.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

Bytes named(uint32_t kind, const std::string& name) {
  Bytes b(4);
  putU32le(b.data(), kind);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return b;
}

class FileSendTest : public ApiNetTest {
 protected:
  ScratchDir dir;
};

TEST_P(FileSendTest, SendersUploadTheFileUnderItsName) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* what;
    int (*send)(void*, const char*);
    uint32_t kind;
    std::string file, name;
  };
  const std::string longName(40, 'n');
  const Case cases[] = {
      {"X_SendFile", X_SendFile, 1700, "a.dat", "a.dat"},
      {"X_SendLogoFile", X_SendLogoFile, 7, "logo.jpg", "logo.jpg"},
      {"X_SendFile_mtd", X_SendFile_mtd, 2, "flash.img", "flash.img"},
      {"X_SendFileByType", [](void* x, const char* p) { return X_SendFileByType(x, p, 33); }, 33,
       "t.bin", "t.bin"},
      {"backslash name", X_SendFile, 1700, "dir\\sub\\b.txt", "b.txt"},
      {"name cut to 35", X_SendFile, 1700, longName, longName.substr(0, 35)},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    const Bytes bytes = patternBytes(5000 + seed * 1000u, seed);
    ++seed;
    const std::string path = dir.file(c.file);
    writeBytes(path, bytes);
    sim.clearPackets();
    ASSERT_EQ(c.send(h, path.c_str()), 1) << c.what;
    Bytes got;
    ASSERT_TRUE(sim.file(c.name, &got)) << c.what;
    EXPECT_EQ(got, bytes) << c.what;
    ASSERT_EQ(received(110).size(), 1u) << c.what;
    EXPECT_EQ(received(110)[0].data, named(c.kind, c.name)) << c.what;
    // Disabled (value 3) before the upload, enabled after it.
    std::vector<uint16_t> order;
    for (const auto& p : sim.packets())
      if (p.command == 1003 || p.command == 1002 || p.command == 110) order.push_back(p.command);
    EXPECT_EQ(order, (std::vector<uint16_t>{1003, 110, 1002})) << c.what;
    EXPECT_EQ(received(1003)[0].data, (Bytes{3, 0, 0, 0})) << c.what;
  }
  EXPECT_EQ(X_SendFile(h, dir.file("missing").c_str()), -2);
  EXPECT_EQ(X_SendFile(nullptr, nullptr), 4);  // before the handle is looked at
  EXPECT_EQ(X_SendLogoFile(nullptr, dir.file("a.dat").c_str()), -1);
  sim.ackError(110, 1);
  EXPECT_EQ(X_SendFile(h, dir.file("a.dat").c_str()), -2);
}

TEST_P(FileSendTest, LanguageTextGoesInAHundredByteBlock) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  struct Case {
    int id;
    std::string text;
    size_t kept;
  };
  const Case cases[] = {{7, "Hello", 5}, {0, "", 0}, {300, std::string(120, 'x'), 96}};
  for (const Case& c : cases) {
    sim.clearPackets();
    ASSERT_EQ(X_UpdateLanguageByID(h, c.id, c.text.c_str()), 1) << c.id;
    Bytes block(100, 0);
    putU32le(block.data(), static_cast<uint32_t>(c.id));
    std::memcpy(block.data() + 4, c.text.data(), c.kept);
    ASSERT_EQ(received(1701).size(), 1u);
    EXPECT_EQ(received(1701)[0].data, block) << c.id;
    EXPECT_EQ(received(1003).size(), 1u);
    EXPECT_EQ(received(1002).size(), 1u);
  }
  sim.clearPackets();
  EXPECT_EQ(X_UpdateLanguageByID(h, -1, "x"), 4);
  EXPECT_EQ(X_UpdateLanguageByID(h, 1, nullptr), 4);
  EXPECT_TRUE(received(1701).empty());
  sim.ackError(1701, 1);
  EXPECT_EQ(X_UpdateLanguageByID(h, 1, "x"), -2);
}

TEST_P(FileSendTest, FilesAndDataSetsAreWrittenLocally) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Bytes stored = patternBytes(70000, 4);
  sim.setFile("user.dat", stored);
  const std::string folder = dir.path() + "/";
  ASSERT_EQ(X_ReadFile(h, "user.dat", folder.c_str()), 1);
  Bytes got;
  ASSERT_TRUE(readBytes(dir.file("user.dat"), &got));
  EXPECT_EQ(got, stored);
  Bytes name{'u', 's', 'e', 'r', '.', 'd', 'a', 't', 0};
  EXPECT_EQ(received(1702).back().data, name);
  EXPECT_EQ(X_ReadFile(h, "none.dat", folder.c_str()), -2);
  EXPECT_EQ(X_ReadFile(h, "user.dat", (dir.path() + "/no/such/").c_str()), -2);

  // Table 5 is the user table: the file holds its records without the head.
  sim::TerminalUser u{};
  u.pin = 12;
  u.name = "Ada";
  sim.addUser(u);
  const std::string path = dir.file("users.bin");
  ASSERT_EQ(X_GetData(h, 5, path.c_str()), 1);
  ASSERT_TRUE(readBytes(path, &got));
  // The table code as the one-byte parameter of command 7 (sent direct, or
  // inside the buffered-copy query).
  ASSERT_FALSE(readParameters(sim, 7).empty());
  EXPECT_EQ(readParameters(sim, 7).back().at(0), 5);
  EXPECT_EQ(got.size() % 28, 0u);
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got[0] | got[1] << 8, 12);
  EXPECT_EQ(X_GetData(h, 99, path.c_str()), -2);  // a table the terminal does not have
  EXPECT_EQ(X_GetData(h, 5, (dir.path() + "/no/such/f").c_str()), 4);
}

INSTANTIATE_TEST_SUITE_P(Net, FileSendTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
