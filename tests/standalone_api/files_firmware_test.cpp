// Firmware and update files in the text container: what reaches the
// simulated terminal is byte for byte the payload, with command 110's kind
// and target; the container's bad forms are refused before any traffic.
#include <cstdlib>
#include <cstring>

#include "files_fixture.h"
#include "standalone/api/api_firmware_container.h"

namespace ovx::test {
namespace {

constexpr char kNewer[] = "Ver 9.99 Jan 01 2030";
constexpr char kCurrent[] = "Ver 6.60 20120420";

std::string versionLine(int hasOS, const char* version) {
  return std::string(hasOS ? "XEM200_FirmwareVersion=" : "FirmwareVersion=") + version + "\n";
}

class FirmwareTest : public ApiNetTest {
 protected:
  ScratchDir dir;
};

TEST_P(FirmwareTest, FirmwareUploadIsTheDecodedPayload) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Bytes payload = patternBytes(9001, 5);  // odd: the checksum's last byte stands alone
  const std::string path = dir.file("fw.bin");
  writeText(path, "; made by the test\n" + versionLine(api(h).hasOS, kNewer) + containerBody(payload));
  sim.clearPackets();
  ASSERT_EQ(X_UpdateFirmware(h, path.c_str()), 1);
  Bytes got;
  ASSERT_TRUE(sim.file("firmware", &got));
  EXPECT_EQ(got, payload);
  ASSERT_EQ(received(110).size(), 1u);
  EXPECT_EQ(received(110)[0].data, (Bytes{2, 0, 0, 0, 0, 0, 0, 0xA0}));

  char version[64];
  std::memset(version, 'Z', sizeof(version));
  int length = 0;
  unsigned char* copy = LoadFirmware(h, path.c_str(), version, &length);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(length, 9001);
  EXPECT_EQ(Bytes(copy, copy + length), payload);
  EXPECT_STREQ(version, kNewer);
  std::free(copy);
}

TEST_P(FirmwareTest, RefusedContainersSendNothing) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const int os = api(h).hasOS;
  const Bytes payload = patternBytes(400, 9);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"wrong checksum", versionLine(os, kNewer) + "FirmwareLength=400\nFirmwareCheckSum=" +
                             std::to_string((containerSum(payload) + 1) & 0xFFFF) + "\n" +
                             containerBody(payload).substr(containerBody(payload).find("Data0"))},
      {"short payload", versionLine(os, kNewer) + containerBody(Bytes(payload.begin(), payload.end() - 1))
                                                      .replace(15, 3, "400")},
      {"not newer", versionLine(os, api(h).firmwareVersion) + containerBody(payload)},
      {"older", versionLine(os, "Ver 1.00 Jan 01 2000") + containerBody(payload)},
      {"other kind", versionLine(!os, kNewer) + containerBody(payload)},
      {"missing file", ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.bin");
    std::remove(path.c_str());
    if (!c.text.empty()) writeText(path, c.text);
    sim.clearPackets();
    EXPECT_EQ(X_UpdateFirmware(h, path.c_str()), 4) << c.what;
    EXPECT_EQ(LoadFirmware(h, path.c_str(), nullptr, nullptr), nullptr) << c.what;
    EXPECT_TRUE(sim.packets().empty()) << c.what;
  }
  EXPECT_EQ(X_UpdateFirmware(h, nullptr), 4);
}

TEST_P(FirmwareTest, UpdateFileSendsItsHeaderThenThePayload) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Bytes payload = patternBytes(3000, 1);
  const std::string path = dir.file("pic.upd");
  writeText(path, "[update]\r\nname=logo.jpg\r\n" + containerBody(payload, 150, "\r\n"));
  sim.clearPackets();
  ASSERT_EQ(X_UpdateFile(h, path.c_str()), 1);
  const std::string header = "name=logo.jpg:FirmwareLength=3000:FirmwareCheckSum=" +
                             std::to_string(containerSum(payload));
  ASSERT_EQ(received(1709).size(), 1u);
  Bytes expected(header.begin(), header.end());
  expected.push_back(0);
  EXPECT_EQ(received(1709)[0].data, expected);
  Bytes got;
  ASSERT_TRUE(sim.file("update", &got));
  EXPECT_EQ(got, payload);
  EXPECT_EQ(received(110).back().data, (Bytes{13, 0, 0, 0}));

  char head[200];
  int length = 0;
  unsigned char* copy = LoadFile(path.c_str(), head, &length);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(head), header);
  EXPECT_EQ(Bytes(copy, copy + length), payload);
  std::free(copy);

  // A terminal that refuses the header gets no payload.
  sim.ackError(1709, 1);
  sim.clearPackets();
  EXPECT_EQ(X_UpdateFile(h, path.c_str()), -2);
  EXPECT_TRUE(received(110).empty());
  EXPECT_EQ(X_UpdateFile(h, dir.file("none").c_str()), 4);
  EXPECT_EQ(LoadFile(dir.file("none").c_str(), head, &length), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Net, FirmwareTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

// The container reader alone, on the cases a file can hold.
TEST(FirmwareContainer, Cases) {
  const Bytes p = patternBytes(1001, 3);
  const std::string v = "FirmwareVersion=Ver 9.99 Jan 01 2030\n";
  const std::string body = containerBody(p, 100);
  const Bytes big = patternBytes(2500, 8);
  const std::string longLine = "Data0=" + hexOf(big.data(), big.size()) + "\n";  // past 4000 characters
  struct Case {
    const char* what;
    std::string text;
    int hasOS;
    bool usable;
    size_t length;
  };
  const Case cases[] = {
      {"whole", v + body, 0, true, 1001},
      {"no version line", body, 0, true, 1001},
      {"CRLF and lower-case hex", "FirmwareLength=1001\r\nFirmwareCheckSum=" +
                                      std::to_string(containerSum(p)) + "\r\nData0=" +
                                      [&] {
                                        std::string h = hexOf(p.data(), 1001);
                                        for (char& c : h) c = static_cast<char>(std::tolower(c));
                                        return h;
                                      }() + "\r\n",
       0, true, 1001},
      {"other lines between", v + "Note=x\n" + body.substr(0, body.find("Data1")) + "Junk\n" +
                                  body.substr(body.find("Data1")),
       0, true, 1001},
      {"version for OS on a terminal without", "XEM200_" + v + body, 0, false, 0},
      {"version without OS on a terminal with", v + body, 1, false, 0},
      {"a data line missing", v + body.substr(0, body.find("Data3")) + body.substr(body.find("Data4")),
       0, false, 0},
      {"data past the declared length", "FirmwareLength=10\nFirmwareCheckSum=0\n" +
                                            body.substr(body.find("Data0")),
       0, false, 0},
      {"line longer than the line buffer", "FirmwareLength=2500\nFirmwareCheckSum=" +
                                               std::to_string(containerSum(big)) + "\n" + longLine,
       0, false, 0},
      {"length not a number", "FirmwareLength=abc\n" + body.substr(body.find("FirmwareCheckSum")),
       0, false, 0},
      {"negative length", "FirmwareLength=-5\n" + body.substr(body.find("FirmwareCheckSum")), 0,
       false, 0},
      {"length beyond any transfer", "FirmwareLength=999999999999\n" +
                                         body.substr(body.find("FirmwareCheckSum")),
       0, false, 0},
      {"zero length", "FirmwareLength=0\nFirmwareCheckSum=65535\n", 0, false, 0},
      {"no checksum line", body.substr(0, body.find('\n') + 1) + body.substr(body.find("Data0")), 0,
       false, 0},
      {"bad hex", "FirmwareLength=2\nFirmwareCheckSum=0\nData0=zz11\n", 0, false, 0},
      {"empty", "", 0, false, 0},
  };
  for (const Case& c : cases) {
    const FirmwareImage f = parseFirmwareContainer(c.text.data(), c.text.size(), c.hasOS, kCurrent);
    EXPECT_EQ(f.usable, c.usable) << c.what;
    if (c.usable) {
      EXPECT_EQ(f.payload, p) << c.what;
    }
  }
  // Text ends where the file ends: no terminator is looked for past it.
  std::string whole = v + body;
  whole.pop_back();
  const FirmwareImage cut = parseFirmwareContainer(whole.data(), whole.size(), 0, kCurrent);
  EXPECT_TRUE(cut.usable);
}

}  // namespace
}  // namespace ovx::test
