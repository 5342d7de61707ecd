// Device search and IP change on the loopback broadcast address
// 127.255.255.255:65535: simulated panels, plus a scripted responder on the
// same port for answers the simulator does not give (repeats, the client's
// own request coming back).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dorn_fixture.h"
#include "ovx/dorn_search.h"
#include "runtime/crc.h"
#include "transport/dorn_frame.h"

namespace ovx::test {
namespace {

// Checks the exported search and IP-change functions end to end over real UDP sockets. Simulated
// panels and the scripted responder sit on one broadcast address and port, so a single request
// reaches each of them, and the responder answers the sender directly. The search helper wraps a
// call and hands back its text, length and duration, while the panel's recorded frames and the
// captured log show what was sent. The responder runs its script on its own thread, so whatever a
// script captures must be declared before the responder and outlive it.
constexpr const char* kBroadcast = "127.255.255.255";
constexpr uint16_t kPort = 65535;
constexpr int kSearchMs = 3000;
constexpr int kLimitMs = kSearchMs + 1500;  // time-out plus one read and slack

// Builds a complete datagram around the payload. The 64 spare bytes leave room for the framing; an
// encoder result of 0 or less gives an empty vector.
Bytes frame(uint8_t command, const std::string& payload) {
  Bytes out(payload.size() + 64);
  const int n = encodeDornFrame(out.data(), static_cast<int>(out.size()), command,
                                reinterpret_cast<const uint8_t*>(payload.data()),
                                static_cast<int>(payload.size()), nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

int udpSocket(const char* address, uint16_t port, bool share) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Sharing has to be set before bind: a simulated panel may hold the same address and port, and
  // the kernel refuses a second bind unless the sockets allow it.
  if (share) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address, &sa.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Listens on the search port beside the simulated panels and answers every
// request with the datagrams its script returns (sent from 127.0.0.1).
class ScriptedResponder {
 public:
  using Script = std::function<std::vector<Bytes>(const Bytes& request)>;
  // Starts the thread only when both sockets are there, so a failed responder has ok() false and
  // no thread. The start belongs in the body because the thread uses mu_ and requests_, which are
  // declared after thread_ and so constructed later.
  explicit ScriptedResponder(Script script) : script_(std::move(script)) {
    listen_ = udpSocket(kBroadcast, kPort, true);
    reply_ = udpSocket("127.0.0.1", 0, false);
    if (ok()) thread_ = std::thread([this] { loop(); });
  }
  ~ScriptedResponder() {
    stop_ = true;
    // The thread must be gone before the sockets close, or it could poll a closed or reused
    // descriptor. Its poll waits 20 ms at most, so it soon sees stop_ unless a script is still
    // running.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    if (reply_ >= 0) ::close(reply_);
  }
  bool ok() const { return listen_ >= 0 && reply_ >= 0; }
  std::vector<Bytes> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void loop() {
    uint8_t buf[2048];
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n =
          ::recvfrom(listen_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      const Bytes request(buf, buf + n);
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Kept before the script runs, so a request is in the list by the time its answers arrive.
        // The lock ends here because a script may block for long, and requests() must not wait for
        // it.
        requests_.push_back(request);
      }
      for (const Bytes& d : script_(request))
        ::sendto(reply_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }

  Script script_;
  int listen_ = -1;
  int reply_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<Bytes> requests_;
};

class DornSearchTest : public ::testing::Test {
 protected:
  // A simulated panel on the search port only.
  void startPanel(sim::PanelSim* panel, const std::string& mac, const std::string& description) {
    panel->setParam("MAC", mac);
    panel->setParam("IPAddress", "192.168.1.10");
    panel->setSearchDescription(description);
    sim::PanelSimOptions options;
    options.tcpPort = -1;
    options.search = true;
    std::string error;
    // On failure ASSERT_TRUE leaves only this helper; the calling test runs on without the panel.
    ASSERT_TRUE(panel->start(options, &error)) << error;
  }

  // A search through the exported function; *ms gets the time it took.
  int search(const char* type, std::string* text, int capacity = 4096, int* ms = nullptr,
             int* length = nullptr) {
    std::vector<char> buf(static_cast<size_t>(capacity) + 1, '\0');
    // Goes in as the capacity and comes back as the length of the text, so the text is cut by len
    // and not at a terminator.
    int len = capacity;
    const auto t0 = std::chrono::steady_clock::now();
    const int n = DornSDKSearchDevice(type, kBroadcast, buf.data(), &len);
    const auto t1 = std::chrono::steady_clock::now();
    if (ms != nullptr)
      *ms =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());
    if (length != nullptr) *length = len;
    text->assign(buf.data(), len > 0 ? static_cast<size_t>(len) : 0);
    return n;
  }

  // Splits at CR LF and sorts, since panels may answer in either order. For B CR LF A CR LF, pos
  // moves 0, 3, 6, which is the text size, and the result is A, B. Characters left after the last
  // CR LF fail the check.
  std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
      out.push_back(text.substr(pos, end - pos));
    EXPECT_EQ(pos, text.size()) << "text does not end with CR LF";
    std::sort(out.begin(), out.end());
    return out;
  }

  sim::PanelSim a;
};

TEST_F(DornSearchTest, SearchSendsTheBroadcastFrameAndCollectsTheAnswer) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01,DeviceName=A");
  LogCapture log;
  std::string text;
  int ms = 0;
  int length = 0;
  EXPECT_EQ(search("UDP", &text, 4096, &ms, &length), 1);
  EXPECT_EQ(text, "MAC=02:00:00:00:00:01,DeviceName=A\r\n");
  EXPECT_EQ(length, static_cast<int>(text.size()));
  EXPECT_LE(ms, kLimitMs);
  EXPECT_TRUE(log.contains("count=  1"));

  const auto frames = a.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].link, PanelLink::Search);
  // Of the five header bytes, 18 and 0 are the payload length, low byte first: CallSecurityDevice
  // has 18 characters.
  Bytes expected = {0xAA, 0x01, 0x14, 18, 0x00};
  const std::string callText = "CallSecurityDevice";
  expected.insert(expected.end(), callText.begin(), callText.end());
  // The checksum skips the first byte and covers the other 4 header bytes and the 18 of text, 22
  // in all. It is sent low byte first, and with the closing 0x55 the frame has 26 bytes.
  const uint16_t crc = crc16(expected.data() + 1, expected.size() - 1);
  expected.push_back(static_cast<uint8_t>(crc));
  expected.push_back(static_cast<uint8_t>(crc >> 8));
  expected.push_back(0x55);
  EXPECT_EQ(frames[0].bytes, expected);
  // Search frames are dumped like every other frame.
  EXPECT_TRUE(log.contains("command packet ---->"));
}

TEST_F(DornSearchTest, TwoPanelsOneAnsweringTwiceGiveTwoLines) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01,DeviceName=A");
  const Bytes answerB = frame(CMD_ACK_OK_NEW, "MAC=02:00:00:00:00:02,DeviceName=B");
  // "In a row": B's two copies leave only once A's answer is out, so that
  // A's answer cannot fall between them (it would be a third new line).
  // Both get every broadcast in the same order, so A's n-th answer is to
  // B's n-th request, also when another program searches meanwhile.
  std::atomic<bool> answeredAfterA{false};
  size_t requestsSeen = 0;  // responder thread only
  ScriptedResponder b([&](const Bytes&) {
    // Holds the responder thread until A has sent as many answers as B has seen requests, or the
    // time runs out. The result is atomic because the test thread reads it.
    answeredAfterA = a.waitForReplies(++requestsSeen, kSearchMs);
    return std::vector<Bytes>{answerB, answerB};
  });
  ASSERT_TRUE(b.ok());
  std::string text;
  int ms = 0;
  // Three answers arrive but only two lines result: B's second copy repeats the answer just before
  // it and is dropped.
  EXPECT_EQ(search("UDP", &text, 4096, &ms), 2);
  EXPECT_EQ(lines(text), (std::vector<std::string>{"MAC=02:00:00:00:00:01,DeviceName=A",
                                                   "MAC=02:00:00:00:00:02,DeviceName=B"}));
  EXPECT_LE(ms, kLimitMs);
  EXPECT_EQ(b.requests().size(), 1u);
  EXPECT_TRUE(answeredAfterA);
}

TEST_F(DornSearchTest, OnlyTheOwnRequestComingBackGivesNothingFound) {
  ScriptedResponder echo([](const Bytes& request) { return std::vector<Bytes>{request}; });
  ASSERT_TRUE(echo.ok());
  std::string text;
  int ms = 0;
  int length = -1;
  // The echoed request is a well-formed frame but no answer, so the call reports no response and
  // sets the length from 4096 to 0.
  EXPECT_EQ(search("UDP", &text, 4096, &ms, &length), ERR_NORESPOSE);
  EXPECT_EQ(length, 0);
  EXPECT_LE(ms, kLimitMs);
}

// Eleven rounds in a row without anything new end the collection long
// before the time-out: the own request and repeats of a kept answer count
// as silence.
TEST_F(DornSearchTest, ElevenSilentRoundsEndTheSearchEarly) {
  const Bytes answer = frame(CMD_ACK_OK_NEW, "SerialNumber=SN-9");
  ScriptedResponder chatty([&](const Bytes& request) {
    // One answer plus six pairs make 13 datagrams. The first gives the line and the other 12 bring
    // nothing new, one more than the eleven that end the collection.
    std::vector<Bytes> out{answer};
    for (int i = 0; i < 6; ++i) {
      out.push_back(request);
      out.push_back(answer);
    }
    return out;
  });
  ASSERT_TRUE(chatty.ok());
  std::string text;
  int ms = 0;
  EXPECT_EQ(search("UDP", &text, 4096, &ms), 1);
  EXPECT_EQ(text, "SerialNumber=SN-9\r\n");
  // The bound is 2500 ms, so a search that ran to its 3000 ms time-out fails here.
  EXPECT_LT(ms, kSearchMs - 500);
}

TEST_F(DornSearchTest, AnswerLargerThanTheCapacityIsNotCounted) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01,DeviceName=A");
  LogCapture log;
  std::string text;
  int length = -1;
  // The answer has 34 characters before its CR LF, well above 10. It is dropped whole instead of
  // cut, and the search ends as if no panel had answered.
  EXPECT_EQ(search("UDP", &text, 10, nullptr, &length), ERR_NORESPOSE);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(log.contains("Buffer too small *RecvBufLen=0 RecvBufSize=10\n"));
  EXPECT_FALSE(log.contains("count="));
}

TEST_F(DornSearchTest, UnhandledTypesReturnZeroWithoutSending) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01");
  // Type names are matched by case, so "udp" is not "UDP". The 0 means that nothing was done,
  // which the buffer and length show by keeping their values.
  for (const char* type : {"TCP", "udp", "BLUETOOTH", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(type != nullptr ? type : "(null)");
    char buf[64] = "unchanged";
    int length = 64;
    EXPECT_EQ(DornSDKSearchDevice(type, kBroadcast, buf, &length), 0);
    EXPECT_EQ(SearchDevice(type, kBroadcast, buf, &length), 0);
    EXPECT_EQ(length, 64);
    EXPECT_STREQ(buf, "unchanged");
  }
  // An IP change goes through any registered module; these name none.
  for (const char* type : {"udp", "Serial", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(DornSDKModifyIPAddress(type, kBroadcast, "MAC=02:00:00:00:00:01", 0), 0);
  // A stray datagram would need a moment to reach the panel; without the pause the check for no
  // frames could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(a.frames().empty());
}

TEST_F(DornSearchTest, TypesWithoutRegisteredModuleNeedTheirCommLibrary) {
  LogCapture log;
  std::string text;
  // These names are recognised, unlike those that return 0 above, but they lead to a library that
  // cannot be opened.
  EXPECT_EQ(search("Eth", &text), kDornErrLibraryOpen);
  EXPECT_EQ(search("Ethernet", &text), kDornErrLibraryOpen);
  EXPECT_EQ(search("RS485", &text), kDornErrLibraryOpen);
  EXPECT_TRUE(log.contains("libdnudpcomm.so not found\n"));
  EXPECT_EQ(DornSDKModifyIPAddress("SerialPort", "/dev/null-line", "MAC=1", 0),
            kDornErrLibraryOpen);
  unsigned short command = CMD_BROADCAST;
  char buf[16];
  int length = sizeof buf;
  // Here the caller names the library directly. The 18 is the length of the text without its
  // terminator.
  EXPECT_EQ(COMMDORN_BROADCAST("no-such-comm.so", kBroadcast, &command, "CallSecurityDevice", 18,
                               buf, &length, kSearchMs),
            kDornErrLibraryOpen);
  EXPECT_TRUE(log.contains("no-such-comm.so not found\n"));
}

TEST_F(DornSearchTest, IpChangeConfirmedOrRefusedByTheNamedPanel) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01");
  LogCapture log;
  const std::string settings = "MAC=02:00:00:00:00:01,IPAddress=10.0.0.7,NetMask=255.0.0.0";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(DornSDKModifyIPAddress("UDP", kBroadcast, settings.c_str(), 0), 0);
  // The confirmation ends the wait before the time-out is used up.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kSearchMs));
  EXPECT_EQ(a.param("IPAddress"), "10.0.0.7");
  EXPECT_EQ(a.param("NetMask"), "255.0.0.0");

  // Set only after the first change, which carries no ComPwd. From here on a wrong one is refused
  // and the address stays as it was.
  a.setPassword("pw-a");
  EXPECT_EQ(ModifyIPAddress("UDP", kBroadcast,
                            "MAC=02:00:00:00:00:01,ComPwd=wrong,IPAddress=10.0.0.8", 0),
            ERR_CMD_COMKEY_ERROR);
  EXPECT_EQ(a.param("IPAddress"), "10.0.0.7");

  // The request is the settings text, without terminator.
  const auto frames = a.frames();
  // Two frames show that the refused request reached the panel as well.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].command, CMD_BROAD_MODIYIP);
  EXPECT_EQ(frames[0].data, textBytes(settings));
  // Settings may carry the communication password: never dumped.
  EXPECT_FALSE(log.contains("command packet ---->"));
  EXPECT_FALSE(log.contains("wrong"));
}

TEST_F(DornSearchTest, IpChangeForAnotherPanelGetsNoConfirmation) {
  startPanel(&a, "02:00:00:00:00:01", "MAC=02:00:00:00:00:01");
  const auto t0 = std::chrono::steady_clock::now();
  // The panel's MAC ends in 01, not 09, so it keeps its address and sends no refusal either; the
  // caller sees only a missing answer.
  EXPECT_EQ(
      DornSDKModifyIPAddress("UDP", kBroadcast, "MAC=02:00:00:00:00:09,IPAddress=10.0.0.7", 0),
      ERR_NORESPOSE);
  EXPECT_LE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kLimitMs));
  EXPECT_EQ(a.param("IPAddress"), "192.168.1.10");
}

}  // namespace
}  // namespace ovx::test
