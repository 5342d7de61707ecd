// Opening through a modem on a comm module with modem entries (a scripted
// module registered for the test): the AT dialogue, a dial-up that fails,
// and a dialled link, which carries no packet exchanges.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ovx/comm.h"
#include "ovx/xembpro.h"

namespace {

std::mutex gMutex;
std::vector<std::string> gTexts;  // AT texts the modem received
std::string gAtAnswer;            // answer to "AT\r"
std::atomic<int> gPackets{0};     // terminal packets sent

int gLink = 0;
void* fakeInit(ST_COMM_PARAMS*, const char*, uint16_t, int) { return &gLink; }
int fakeClose(void*) { return 1; }
int fakeSend(void*, const unsigned char*, int length) {
  ++gPackets;
  return length;
}
int fakeRead(void*, unsigned char*, int, int) { return 0; }
int fakeStop(void*) { return 1; }
const char* fakeName(void*) { return "RS232"; }
int fakeSendToModem(void*, const unsigned char* text, int length) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTexts.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  return length;
}
// The modem's echo and result line. This link hands over the whole answer
// whatever size is asked for; the engine's reply buffer holds it.
int fakeReadFromModem(void*, unsigned char* buffer, int, int) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string& last = gTexts.back();
  std::string answer;
  if (last == "AT\r")
    answer = gAtAnswer;
  else if (last.rfind("ATD", 0) == 0)
    answer = last + "\r\nCONNECT 9600\r\n";
  else
    answer = last + "\r\nOK\r\n";
  std::memcpy(buffer, answer.data(), answer.size());
  return static_cast<int>(answer.size());
}

class ModemOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module.protocol = "FAKEMODEM";
    module.library = "fakemodem";
    module.INIT = fakeInit;
    module.CLOSE = fakeClose;
    module.SEND = fakeSend;
    module.READ = fakeRead;
    module.TERMINALREAD = fakeStop;
    module.NAME = fakeName;
    module.SENDTOMODEM = fakeSendToModem;
    module.READFROMMODEM = fakeReadFromModem;
    ASSERT_EQ(install_comm_module(&module), 0);
    gTexts.clear();
    gPackets = 0;
  }
  void TearDown() override { uninstall_comm_module("FAKEMODEM"); }
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gTexts;
  }
  ST_COMM_MODULE module{};
};

TEST_F(ModemOpenTest, DialledLinkIsHungUpAndRefusedCleanly) {
  gAtAnswer = "AT\r\r\nOK\r\n";
  EXPECT_EQ(XEMBPRO_INITEX("fakemodem.qdl", "COM1", 1, 9600, nullptr, 0, 0, "5551234"), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
  EXPECT_EQ(texts(), (std::vector<std::string>{"AT\r", "ATD5551234\r", "+++ATH\r"}));
  EXPECT_EQ(gPackets.load(), 0);  // no packet goes out on a modem line
}

TEST_F(ModemOpenTest, ModemThatDoesNotSayOkIsNotDialled) {
  gAtAnswer = "AT\r\r\nERROR\r\n";
  EXPECT_EQ(XEMBPRO_INITEX("fakemodem.qdl", "COM1", 1, 9600, nullptr, 0, 0, "5551234"), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
  EXPECT_EQ(texts(), (std::vector<std::string>{"AT\r"}));
  EXPECT_EQ(gPackets.load(), 0);
}

}  // namespace
