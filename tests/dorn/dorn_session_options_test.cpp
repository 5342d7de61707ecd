// Per-connection session settings and download progress against the
// simulated panel: "senddelay" (the pause after each send) and
// "freetimeout" (the wait for the free that ends an upload) parsed and
// applied, the pause seen in the panel's frame arrival times, the progress
// callback's phases and byte counts on chunked downloads, and the bounded
// free against a panel that drops its reply.
#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dorn/connection_text.h"
#include "dorn_fixture.h"
#include "ovx/dorn_data.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

using Clock = std::chrono::steady_clock;

long long msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

TEST(DornSessionOptions, ParsedFromConnectionText) {
  struct Case {
    const char* extra;
    int sendDelay;  // -1: the default
    int freeTimeout;
  };
  const Case cases[] = {
      {"", -1, -1},
      {",senddelay=0", 0, -1},
      {",senddelay=120", 120, -1},
      {",senddelay=5000", 5000, -1},
      {",senddelay=5001", -1, -1},
      {",senddelay=-1", -1, -1},
      {",senddelay=12ms", -1, -1},
      {",senddelay=", -1, -1},
      {",freetimeout=100", -1, 100},
      {",freetimeout=99", -1, -1},
      {",freetimeout=3600000,senddelay=7", 7, 3600000},
      {",freetimeout=3600001", -1, -1},
      {",freetimeout=99999999999", -1, -1},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("protocol=TCP,address=127.0.0.1,port=1") + c.extra;
    SCOPED_TRACE(text);
    ConnectionTarget t;
    ASSERT_EQ(parseConnectionText(text.c_str(), &t), ConnectionTextStatus::Ok);
    EXPECT_EQ(t.session.sendDelay, c.sendDelay);
    EXPECT_EQ(t.session.freeTimeout, c.freeTimeout);
  }
}

TEST(DornSessionOptions, PauseAndFreeWaitByLinkAndSetting) {
  struct Pause {
    DornLinkKind kind;
    int setting;
    int pause;
  };
  const Pause pauses[] = {{DornLinkKind::Tcp, -1, 50},       {DornLinkKind::Other, -1, 50},
                          {DornLinkKind::Rs232, -1, 100},    {DornLinkKind::Bluetooth, -1, 10},
                          {DornLinkKind::Rs232, 0, 0},       {DornLinkKind::Tcp, 300, 300}};
  for (const Pause& p : pauses) {
    DornSession s;
    s.kind = p.kind;
    s.sendDelay = p.setting;
    EXPECT_EQ(dornSendDelay(&s), p.pause) << static_cast<int>(p.kind) << " " << p.setting;
  }
  struct Free {
    int setting;
    int transferTimeout;
    int wait;
  };
  const Free frees[] = {{-1, 400, 5000},      {-1, 0, 5000},         {-1, 3000, 6000},
                        {-1, 30000, 60000},   {-1, 200000, 300000},  {-1, INT_MAX, 300000},
                        {700, 30000, 700},    {3600000, 1, 3600000}};
  for (const Free& f : frees) {
    DornSession s;
    s.freeTimeout = f.setting;
    EXPECT_EQ(dornUploadFreeTimeout(&s, f.transferTimeout), f.wait)
        << f.setting << " " << f.transferTimeout;
  }
}

class DornSessionSettingsTest : public DornPanelTest {
 protected:
  void TearDown() override {
    if (handle != nullptr) DornSDKDisconnect(handle);
    DornPanelTest::TearDown();
  }
  DornSession* connect(const std::string& extra, int timeout = kRequestTimeout) {
    if (handle != nullptr) DornSDKDisconnect(handle);
    handle = DornSDKConnect(connectionText(PanelLink::Tcp, extra, timeout).c_str());
    DornHandle* h = dornHandleFrom(handle);
    return h != nullptr ? h->session : nullptr;
  }
  void* handle = nullptr;
};

TEST_F(DornSessionSettingsTest, ConnectionAndSessionSettingsReachTheSession) {
  DornSession* s = connect("senddelay=0,freetimeout=700");
  ASSERT_NE(s, nullptr) << DornSDKLastError();
  EXPECT_EQ(dornSendDelay(s), 0);
  EXPECT_EQ(dornUploadFreeTimeout(s, 30000), 700);

  s = connect("");
  ASSERT_NE(s, nullptr) << DornSDKLastError();
  EXPECT_EQ(dornSendDelay(s), 50);
  EXPECT_EQ(dornUploadFreeTimeout(s, 30000), 60000);

  // COMMDORN_INIT takes them from its settings list.
  StrList* settings = sl::create("=");
  sl::setValueInt(settings, "timeout", kLinkTimeout);
  sl::setValueInt(settings, "senddelay", 7);
  sl::setValueInt(settings, "freetimeout", 1234);
  void* raw = COMMDORN_INIT("tcpcomm", "127.0.0.1", port(PanelLink::Tcp), 0, 0, settings, nullptr);
  ASSERT_NE(raw, nullptr) << COMMDORN_LASTERROR();
  EXPECT_EQ(dornSendDelay(static_cast<DornSession*>(raw)), 7);
  EXPECT_EQ(dornUploadFreeTimeout(static_cast<DornSession*>(raw), 30000), 1234);
  COMMDORN_CLOSE(raw);
}

// Rows whose read answer takes about a dozen chunks of a 256-byte frame.
void addUsers(sim::PanelSim* sim, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string row = "Pin=" + std::to_string(i) + "\tCardNo=" + std::to_string(9000 + i) +
                            "\tPassword=pw" + std::to_string(i) + "\tName=" +
                            std::string(30, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(sim->addRow("user", row));
  }
}

// Gaps between the arrivals of consecutive chunk requests, sorted.
std::vector<long long> chunkRequestGaps(const std::vector<PanelFrame>& chunks) {
  std::vector<long long> gaps;
  for (size_t i = 1; i < chunks.size(); ++i) gaps.push_back(msBetween(chunks[i - 1].at, chunks[i].at));
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

TEST_F(DornSessionSettingsTest, PauseAfterSendSeenInFrameArrivals) {
  constexpr int kUsers = 60;
  addUsers(&sim, kUsers);
  sim.setFrameLimit(PanelLink::Tcp, 256);
  sim.setCompressThreshold(SIZE_MAX);
  struct Case {
    const char* extra;
    long long minMedian;  // ms; the pause is a sleep, never shorter than asked
    long long maxMedian;  // ms; generous: loopback exchanges take far less
  };
  const Case cases[] = {
      {"", 45, LLONG_MAX},
      {"senddelay=0", 0, 25},
      {"senddelay=150", 140, LLONG_MAX},
  };
  std::vector<char> text(1 << 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    ASSERT_NE(connect(c.extra), nullptr) << DornSDKLastError();
    sim.clearFrames();
    ASSERT_EQ(DornSDKGetDeviceData(handle, text.data(), static_cast<int>(text.size()), "user", "*",
                                   "", ""),
              kUsers);
    const std::vector<long long> gaps = chunkRequestGaps(received(CMD_READ_DATA_NEW));
    ASSERT_GE(gaps.size(), 8u) << "the answer was not fetched in chunks";
    const long long median = gaps[gaps.size() / 2];
    EXPECT_GE(median, c.minMedian);
    EXPECT_LE(median, c.maxMedian);
  }
}

// What the progress callback was told, in order.
std::mutex gProgressLock;
std::vector<std::pair<int, int>> gProgress;

void noteProgress(int phase, int value) {
  std::lock_guard<std::mutex> lock(gProgressLock);
  gProgress.emplace_back(phase, value);
}

std::vector<std::pair<int, int>> takeProgress() {
  std::lock_guard<std::mutex> lock(gProgressLock);
  return std::exchange(gProgress, {});
}

// The announcement the panel sent: transferred length and chunk length.
bool announced(const sim::PanelSim& sim, uint32_t* transferred, uint32_t* chunk) {
  for (const PanelFrame& f : sim.replies()) {
    if (f.command != CMD_PREPARE_DATA_NEW || f.data.size() < 17) continue;
    *transferred = getU32le(f.data.data() + 1);
    *chunk = getU32le(f.data.data() + 13);
    return true;
  }
  return false;
}

class DornProgressTest : public DornHandleTest {
 protected:
  void SetUp() override {
    DornHandleTest::SetUp();
    takeProgress();
    addUsers(&sim, 60);
    sim.setFrameLimit(PanelLink::Tcp, 256);
  }
  void TearDown() override {
    DornSDKSetDownloadProcessCallBack(handle, nullptr);
    DornHandleTest::TearDown();
  }
  int read() {
    text.assign(1 << 16, 0);
    return DornSDKGetDeviceData(handle, text.data(), static_cast<int>(text.size()), "user", "*",
                                "", "");
  }
  std::vector<char> text;
};

TEST_F(DornProgressTest, PhasesAndByteCountsOfChunkedDownloads) {
  const struct {
    const char* name;
    size_t compressFrom;
  } cases[] = {{"plain", SIZE_MAX}, {"compressed", 1024}};
  ASSERT_EQ(DornSDKSetDownloadProcessCallBack(handle, noteProgress), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setCompressThreshold(c.compressFrom);
    sim.clearFrames();
    ASSERT_EQ(read(), 60);
    uint32_t total = 0, chunk = 0;
    ASSERT_TRUE(announced(sim, &total, &chunk));
    const auto seen = takeProgress();
    const size_t chunks = received(CMD_READ_DATA_NEW).size();
    ASSERT_EQ(seen.size(), chunks + 1);
    EXPECT_EQ(seen[0], std::make_pair(0, static_cast<int>(total)));
    int before = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, 1);
      const int expected = std::min<int>(before + static_cast<int>(chunk) - 4, static_cast<int>(total));
      EXPECT_EQ(seen[i].second, expected) << "after chunk " << i;
      before = seen[i].second;
    }
    EXPECT_EQ(before, static_cast<int>(total));
  }
}

TEST_F(DornProgressTest, ReportsOnlyWhatWasFetched) {
  sim.setCompressThreshold(SIZE_MAX);
  ASSERT_EQ(DornSDKSetDownloadProcessCallBack(handle, noteProgress), 0);

  // An inline answer is no chunked download.
  sim.setFrameLimit(PanelLink::Tcp, 4096);
  char small[8192];
  ASSERT_EQ(DornSDKGetDeviceData(handle, small, sizeof small, "user", "Pin", "Pin=3", ""), 1);
  EXPECT_TRUE(takeProgress().empty());

  // A download that fails at its third chunk reports the two before.
  sim.setFrameLimit(PanelLink::Tcp, 256);
  sim.closeMidTransfer(2);
  EXPECT_LT(read(), 0);
  const auto seen = takeProgress();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, 0);
  EXPECT_EQ(seen[1], std::make_pair(1, 252));
  EXPECT_EQ(seen[2], std::make_pair(1, 504));

  // Removed, and refused for what is not a connection.
  int fake[8] = {};
  EXPECT_EQ(DornSDKSetDownloadProcessCallBack(fake, noteProgress), -6);
  EXPECT_EQ(DornSDKSetDownloadProcessCallBack(nullptr, noteProgress), -6);
  EXPECT_EQ(DornSDKSetDownloadProcessCallBack(handle, nullptr), 0);
  DornSDKDisconnect(handle);
  handle = DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
  ASSERT_NE(handle, nullptr) << DornSDKLastError();
  ASSERT_EQ(read(), 60);
  EXPECT_TRUE(takeProgress().empty());
}

// Rows long enough to be uploaded in chunks.
std::string uploadRows(int count) {
  std::string rows;
  for (int i = 1; i <= count; ++i)
    rows += (i > 1 ? "\n" : "") + std::string("Pin=") + std::to_string(i) +
            "\tName=" + std::string(40, static_cast<char>('a' + i % 26));
  return rows;
}

TEST_F(DornSessionSettingsTest, FreeAfterUploadWaitIsBounded) {
  constexpr int kRows = 200;
  const std::string rows = uploadRows(kRows);
  struct Case {
    const char* extra;
    int dropped;       // free replies the panel drops
    int result;        // of the write
    long long minMs;   // the waits that must have passed
    long long maxMs;   // generous; below the default floor for the setting
  };
  const Case cases[] = {
      {"freetimeout=300", 1, 0, 300, 4500},
      {"freetimeout=300", 4, ERR_NORESPOSE, 4 * 300, 4500},
      // By default each attempt waits twice the transfer's time-out, at
      // least 5000 ms: one lost reply costs that much, not minutes.
      {"", 1, 0, 5000, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + " dropping " + std::to_string(c.dropped));
    sim.clearRows("user");
    ASSERT_NE(connect(c.extra), nullptr) << DornSDKLastError();
    sim.clearFrames();
    sim.dropRepliesTo(CMD_FREE_DATA_NEW, c.dropped);
    const auto start = Clock::now();
    EXPECT_EQ(DornSDKSetDeviceData(handle, "user", rows.c_str()), c.result);
    const long long ms = msBetween(start, Clock::now());
    sim.dropRepliesTo(CMD_FREE_DATA_NEW, 0);
    ASSERT_FALSE(received(CMD_DATA_NEW).empty()) << "the rows were not uploaded in chunks";
    EXPECT_EQ(received(CMD_FREE_DATA_NEW).size(), static_cast<size_t>(std::min(c.dropped + 1, 4)));
    // The panel ran the write once the free arrived, whether or not its
    // reply came back.
    EXPECT_EQ(sim.rowCount("user"), static_cast<size_t>(kRows));
    EXPECT_GE(ms, c.minMs);
    EXPECT_LT(ms, c.maxMs) << "the free waited longer than its bound";
  }
}

}  // namespace
}  // namespace ovx::test
