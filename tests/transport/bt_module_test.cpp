// The Bluetooth module over a fake bridge: slicing and retries on the way
// out, framing, time-outs and every error code on the way in, the lost
// link, dumps, the inert raw operations and the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "ovx/comm_bluetooth.h"
#include "support/log_capture.h"
#include "transport/bt_bridge.h"
#include "transport/bt_module.h"

// Static links keep the registrar only when something refers to it.
namespace ovx {
// A namespace-scope const has internal linkage in C++ unless declared extern, so this declaration
// is what lets the test name the symbol defined in another translation unit.
extern const int kBluetoothCommRegistrar;
}
// The used attribute keeps this otherwise unreferenced pointer in the object file. Its initialiser
// is the reference that makes the linker pull in the registrar; without it the lookup by protocol
// could find nothing.
__attribute__((used)) static const int* const kPullBtRegistrar = &ovx::kBluetoothCommRegistrar;

namespace {

using ovx::test::Bytes;
using ovx::test::LogCapture;
using ovx::test::dornFrame;

// Records every write and serves scripted input. writeResults are used in
// order (then every write is taken whole); reads hand out at most
// readChunk bytes of `incoming`, and report a lost link once `lostAt`
// bytes have been read.
class FakeBridge : public ovx::BtBridge {
 public:
  // The offered slice is recorded before its result is chosen, so refused and repeated attempts
  // show up in `writes`, while `accepted` holds just the bytes taken. Comparing the two tells a
  // resend apart from a duplicated byte.
  int write(const uint8_t* data, int count) override {
    writes.emplace_back(data, data + count);
    int r = count;
    if (!writeResults.empty()) {
      r = writeResults.front();
      writeResults.pop_front();
    }
    // A scripted result may exceed the slice, as with 100 for 20 bytes. The min keeps the copy
    // inside the caller's data, while the inflated number is still returned.
    if (r > 0) accepted.insert(accepted.end(), data, data + std::min(r, count));
    return r;
  }
  // Returns 0 when the input is used up, which stands for nothing waiting rather than for a lost
  // link. `pos` must not pass the end of `incoming`, or the unsigned subtraction below wraps; a
  // test that replaces `incoming` on a used bridge therefore resets `pos`.
  int read(uint8_t* data, int size) override {
    ++readCalls;
    if (lostAt >= 0 && pos >= static_cast<size_t>(lostAt)) return ovx::kBtBridgeLinkLost;
    size_t n = std::min({static_cast<size_t>(size), readChunk, incoming.size() - pos});
    // Stops a read exactly at the loss point. With lostAt 3 and a request for 5 bytes, this call
    // hands out 3 and the next one reports the loss.
    if (lostAt >= 0) n = std::min(n, static_cast<size_t>(lostAt) - pos);
    std::copy_n(incoming.begin() + static_cast<std::ptrdiff_t>(pos), n, data);
    pos += n;
    return static_cast<int>(n);
  }
  int clear() override { return ++clears, 0; }
  // Counts down one per call: a value of 3 answers 3, 2, 1 and then 0.
  int select() override { return selectsWithData > 0 ? selectsWithData-- : 0; }

  std::vector<Bytes> writes;
  Bytes accepted;
  // Zero means nothing taken, a negative value an error, and a positive one the bytes claimed as
  // taken.
  std::deque<int> writeResults;
  Bytes incoming;
  size_t pos = 0;
  size_t readChunk = 64;
  // A negative value turns the loss off.
  long lostAt = -1;
  int clears = 0;
  int readCalls = 0;
  int selectsWithData = 0;
};

Bytes payloadOf(size_t n) {
  Bytes b(n);
  // Neighbouring bytes differ (3, 10, 17, ...), and as 7 is odd the pattern repeats only after 256
  // bytes, so a slice sent twice, dropped or shifted changes the comparison.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

std::vector<size_t> sizesOf(const std::vector<Bytes>& writes) {
  std::vector<size_t> s;
  for (const Bytes& w : writes) s.push_back(w.size());
  return s;
}

class BtModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ovx::bindBtBridge(&bridge_); }
  // The handle is closed while the bridge is still bound. The binding is then removed because
  // `bridge_` dies with the fixture and the module would keep a dangling pointer.
  void TearDown() override {
    if (handle_ != nullptr) COMM_BLUETOOTH_CLOSE(handle_);
    ovx::bindBtBridge(nullptr);
  }
  // Overwrites `handle_` without closing the old one, so a test that opens twice must close the
  // first handle itself.
  void* open(int32_t packageSize = 1024, uint16_t flags = 0) {
    ST_COMM_PARAMS p = ovx::test::linkParams(packageSize, 1000, flags);
    handle_ = COMM_BLUETOOTH_INIT(&p, "00:11:22:33:44:55", 0, 0);
    return handle_;
  }
  // `len` carries the buffer capacity in and the payload length out. A negative capacity gives an
  // empty buffer here, since the cast to size_t would otherwise ask for a huge one.
  int readCmd(int* cmd, Bytes* payload, int* len, int timeout = 1000) {
    payload->assign(static_cast<size_t>(std::max(*len, 0)), 0);
    return COMM_BLUETOOTH_READCMD(handle_, cmd, payload->data(), len, timeout);
  }

  FakeBridge bridge_;
  void* handle_ = nullptr;
};

TEST_F(BtModuleTest, FrameGoesOutInSlicesOfTwenty) {
  ASSERT_NE(open(), nullptr);
  // A frame adds 8 bytes to its payload: 39 + 8 = 47, sent as 20 + 20 + 7.
  const Bytes data = payloadOf(39);  // 47-byte frame
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 0x4C, data.data(), 39, nullptr), 47);
  EXPECT_EQ(sizesOf(bridge_.writes), (std::vector<size_t>{20, 20, 7}));
  EXPECT_EQ(bridge_.accepted, dornFrame(0x4C, data));
}

TEST_F(BtModuleTest, SessionHeaderIsCountedInTheLength) {
  ASSERT_NE(open(), nullptr);
  const Bytes data = payloadOf(35);
  _SessionHdr_ hdr{0x1234, 0x0102};
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 7, data.data(), 35, &hdr), 47);
  // The two header fields go out low byte first, ahead of the data, and count as payload: 4 + 35 +
  // 8 gives the same 47 bytes as a 39-byte payload without a header.
  Bytes payload = {0x34, 0x12, 0x02, 0x01};
  payload.insert(payload.end(), data.begin(), data.end());
  EXPECT_EQ(bridge_.accepted, dornFrame(7, payload));
  EXPECT_EQ(sizesOf(bridge_.writes), (std::vector<size_t>{20, 20, 7}));
}

TEST_F(BtModuleTest, RefusedAndShortWritesAreSentAgainFromWhereTheyStopped) {
  ASSERT_NE(open(), nullptr);
  const Bytes data = payloadOf(39);
  // Nothing taken, an error, then 5 of 20 bytes taken.
  bridge_.writeResults = {0, -1, 5};
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 9, data.data(), 39, nullptr), 47);
  // Three tries of the first slice (the last takes 5 bytes), then slices
  // from bytes 5, 25 and 45.
  EXPECT_EQ(sizesOf(bridge_.writes), (std::vector<size_t>{20, 20, 20, 20, 20, 2}));
  // The bytes taken are 5 + 20 + 20 + 2 = 47, with no gap or repeat where the short write stopped.
  EXPECT_EQ(bridge_.accepted, dornFrame(9, data));
}

TEST_F(BtModuleTest, BridgeClaimingMoreThanTheSliceAdvancesOnlyTheSlice) {
  ASSERT_NE(open(), nullptr);
  const Bytes data = payloadOf(39);
  // If the claimed 100 were used as the advance, the 47-byte frame would look finished after one
  // write and 27 bytes would never be offered.
  bridge_.writeResults = {100, 100, 100};
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 9, data.data(), 39, nullptr), 47);
  EXPECT_EQ(sizesOf(bridge_.writes), (std::vector<size_t>{20, 20, 7}));
}

TEST_F(BtModuleTest, LostLinkEndsTheSendAtOnce) {
  ASSERT_NE(open(), nullptr);
  const Bytes data = payloadOf(39);
  // The first slice is taken whole and the second meets the loss. Unlike the 0 and -1 results,
  // which are retried, this code ends the send with -308.
  bridge_.writeResults = {20, ovx::kBtBridgeLinkLost};
  LogCapture log;
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 9, data.data(), 39, nullptr), -308);
  EXPECT_EQ(bridge_.writes.size(), 2u) << "no slice is tried after the link is lost";
  EXPECT_TRUE(log.contains("Bluetooth connection lost, abort send"));
}

TEST_F(BtModuleTest, PayloadLimitIsSendBufferSizeLessEleven) {
  // The send buffer is the package size plus 16, so 116 bytes here. A payload of 116 - 11 = 105 is
  // refused with -110 before anything is written, and 104 is the largest that passes, as a
  // 112-byte frame.
  ASSERT_NE(open(100), nullptr);  // buffers of 116 bytes
  const Bytes data = payloadOf(105);
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 3, data.data(), 105, nullptr), -110);
  EXPECT_TRUE(bridge_.writes.empty());
  // The same handle is used again, showing that a refused payload leaves the link usable.
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 3, data.data(), 104, nullptr), 112);
  EXPECT_EQ(bridge_.accepted, dornFrame(3, Bytes(data.begin(), data.begin() + 104)));
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 3, nullptr, 4, nullptr), -1) << "no data";
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(nullptr, 3, data.data(), 4, nullptr), -1) << "no handle";
}

TEST_F(BtModuleTest, SendThatNeverGetsThroughGivesUpAfterFiveSeconds) {
  ASSERT_NE(open(), nullptr);
  // The queue must outlast the retries. Once it runs dry the fake takes writes whole, and the send
  // would succeed instead of timing out.
  bridge_.writeResults.assign(100000, 0);
  LogCapture log;
  const Bytes data = payloadOf(12);
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, 5, data.data(), 12, nullptr), -1)
      << "part of a frame is not reported as sent";
  EXPECT_TRUE(log.contains("BLUETOOTH SEND timeout"));
  EXPECT_GT(bridge_.writes.size(), 1u);
  EXPECT_TRUE(bridge_.accepted.empty());
}

TEST_F(BtModuleTest, FrameArrivingInPiecesIsDelivered) {
  ASSERT_NE(open(), nullptr);
  const Bytes payload = payloadOf(30);
  bridge_.incoming = dornFrame(0xC8, payload);
  // At 3 bytes a read, the 38-byte frame needs at least 13 reads, so both the 5-byte head and the
  // rest have to be collected over several calls.
  bridge_.readChunk = 3;
  int cmd = -1;
  int len = 64;
  Bytes buf;
  LogCapture log;
  // The return value counts the whole frame, 30 + 8 = 38, whereas `len` receives the payload
  // length alone.
  EXPECT_EQ(readCmd(&cmd, &buf, &len), 38);
  EXPECT_EQ(cmd, 0xC8);
  ASSERT_EQ(len, 30);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 30), payload);
  EXPECT_EQ(bridge_.pos, 38u) << "nothing read past the frame";
  EXPECT_EQ(bridge_.clears, 0);
  EXPECT_TRUE(log.contains("read data len=38, recvBufLen=1040"));
  EXPECT_TRUE(log.contains("COMM_BLUETOOTH_READCMD finish, len=38"));
}

TEST_F(BtModuleTest, ReadFailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    Bytes incoming;
    long lostAt;
    int packageSize;
    int expect;
    int expectClears;
    const char* expectLog;
  };
  Bytes badCrc = dornFrame(0x21, payloadOf(10));
  badCrc[badCrc.size() - 3] ^= 0x01;
  const Bytes full = dornFrame(0x21, payloadOf(10));
  const Bytes truncated(full.begin(), full.end() - 4);
  Bytes badTail = full;
  badTail.back() = 0x56;
  Bytes badVersion = full;
  badVersion[1] = 0x02;
  const Case cases[] = {
      {"bad version", badVersion, -1, 1024, 0, 1, "BTRead, sizeof(TProtoHeader)=5, size=5, aa 02 21"},
      {"bad tail", badTail, -1, 1024, -9, 1, "COMM_BLUETOOTH_READCMD data crc error"},
      {"bad head", {0x55, 0x01, 0x21, 0x00, 0x00, 0xAA}, -1, 1024, 0, 1, "BTRead, sizeof(TProtoHeader)=5, size=5, 55 01 21 00 00"},
      {"crc mismatch", badCrc, -1, 1024, -9, 1, "COMM_BLUETOOTH_READCMD data crc error"},
      {"frame incomplete", truncated, -1, 1024, -20, 1, "Timeout occur"},
      {"longer than the receive buffer", dornFrame(0x21, payloadOf(40)), -1, 16, -111, 0, "read data len=48, recvBufLen=32"},
      {"nothing arrives", {}, -1, 1024, 0, 0, "Bluetooth read timeout, returning"},
      {"part of the head", {0xAA, 0x01}, -1, 1024, 0, 0, "Bluetooth read headlen incomplete"},
      {"lost during the head", full, 3, 1024, -308, 0, "Bluetooth connection lost, no need going down"},
      {"lost during the rest", full, 9, 1024, -308, 0, "Bluetooth connection lost, stop process."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBridge bridge;
    bridge.incoming = c.incoming;
    bridge.lostAt = c.lostAt;
    ovx::bindBtBridge(&bridge);
    ST_COMM_PARAMS p = ovx::test::linkParams(c.packageSize, 1000);
    void* h = COMM_BLUETOOTH_INIT(&p, "", 0, 0);
    ASSERT_NE(h, nullptr);
    int cmd = -1;
    unsigned char buf[64];
    int len = sizeof buf;
    LogCapture log;
    EXPECT_EQ(COMM_BLUETOOTH_READCMD(h, &cmd, buf, &len, 150), c.expect);
    EXPECT_EQ(cmd, -1) << "no command stored";
    EXPECT_EQ(len, 64) << "length untouched";
    EXPECT_EQ(bridge.clears, c.expectClears);
    EXPECT_TRUE(log.contains(c.expectLog));
    if (c.lostAt >= 0) {
      EXPECT_EQ(bridge.pos, static_cast<size_t>(c.lostAt));
      EXPECT_FALSE(log.contains("Timeout occur")) << "a lost link ends the read at once";
    }
    COMM_BLUETOOTH_CLOSE(h);
  }
  ovx::bindBtBridge(&bridge_);
}

TEST_F(BtModuleTest, PayloadLargerThanTheCallerBufferIsNotCopied) {
  ASSERT_NE(open(), nullptr);
  const Bytes payload = payloadOf(20);
  struct Case {
    int length;
    int expectLength;
  };
  // Capacity 10 is too small for 20 bytes and yields -112, while 0 and -5 come back unchanged. In
  // all four cases the frame is consumed, its command stored and 20 + 8 = 28 returned, so a caller
  // has to look at the length to learn whether data was copied.
  for (const Case c : {Case{10, -112}, Case{0, 0}, Case{-5, -5}, Case{20, 20}}) {
    SCOPED_TRACE(c.length);
    bridge_.incoming = dornFrame(0x30, payload);
    bridge_.pos = 0;
    int cmd = -1;
    int len = c.length;
    unsigned char buf[32];
    // The payload starts with 3, so an 0xEE still in the first byte shows that no copy took place.
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    EXPECT_EQ(COMM_BLUETOOTH_READCMD(handle_, &cmd, buf, &len, 500), 28);
    EXPECT_EQ(cmd, 0x30);
    EXPECT_EQ(len, c.expectLength);
    if (c.expectLength != 20) {
      EXPECT_EQ(buf[0], 0xEE) << "nothing copied";
    }
  }
}

TEST_F(BtModuleTest, FramesAreDumpedWithTheFlagExceptThoseCarryingThePassword) {
  const Bytes secret = ovx::test::bytesOf("S3cr3tPw");
  struct Case {
    uint16_t flags;
    uint8_t command;
    bool policy;  // the engine's policy set on the link
    bool dumped;
  };
  for (const Case c : {Case{COMM_FLAG_DUMP, 0x40, true, true}, Case{0, 0x40, true, false},
                       Case{COMM_FLAG_DUMP, 1, true, false}, Case{COMM_FLAG_DUMP, 118, true, false},
                       Case{COMM_FLAG_DUMP, 0x40, false, false}}) {
    SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " flags " << c.flags
                                    << " policy " << c.policy);
    if (handle_ != nullptr) COMM_BLUETOOTH_CLOSE(handle_);
    ASSERT_NE(open(1024, c.flags), nullptr);
    const ovx::LinkPolicy policy = ovx::test::enginePolicy();
    if (c.policy) ovx::btcommSetPolicy(handle_, &policy);
    LogCapture log;
    EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(handle_, c.command, secret.data(), 8, nullptr), 16);
    bridge_.incoming = dornFrame(c.command, secret);
    bridge_.pos = 0;
    int cmd = -1;
    unsigned char buf[16];
    int len = sizeof buf;
    EXPECT_EQ(COMM_BLUETOOTH_READCMD(handle_, &cmd, buf, &len, 500), 16);
    EXPECT_EQ(log.contains("COMM_BLUETOOTH_SENDCMD:16"), c.dumped);
    EXPECT_EQ(log.contains("COMM_BLUETOOTH_READCMD:5"), c.dumped);
    EXPECT_EQ(log.contains("S3cr3tPw"), c.dumped) << "sent and received payload shown in the dump";
  }
}

TEST_F(BtModuleTest, RawOperationsAreInert) {
  ASSERT_NE(open(), nullptr);
  unsigned char buf[8] = {1, 2, 3};
  EXPECT_EQ(COMM_BLUETOOTH_SEND(handle_, buf, 3), 0);
  EXPECT_EQ(COMM_BLUETOOTH_READ(handle_, buf, 8, 100), 0);
  EXPECT_EQ(COMM_BLUETOOTH_TERMINALREAD(handle_), 0);
  EXPECT_EQ(COMM_BLUETOOTH_PREREAD(handle_), 0);
  EXPECT_EQ(COMM_BLUETOOTH_ERROR(handle_), -1);
  EXPECT_STREQ(COMM_BLUETOOTH_NAME(nullptr), "BLUETOOTH");
  // The return values alone would not show that the bridge was left untouched; the empty write
  // list and the zero read count do.
  EXPECT_TRUE(bridge_.writes.empty());
  EXPECT_EQ(bridge_.readCalls, 0);
}

TEST_F(BtModuleTest, InitValidatesItsParameters) {
  EXPECT_EQ(COMM_BLUETOOTH_INIT(nullptr, "", 0, 0), nullptr);
  ST_COMM_PARAMS p = ovx::test::linkParams(-1, 1000);
  EXPECT_EQ(COMM_BLUETOOTH_INIT(&p, "", 0, 0), nullptr);
  // 0x7FFFFFF0 + 16 is 0x80000000, one more than a signed 32-bit integer can hold, so this is the
  // smallest package size whose buffer size would overflow.
  p.PackageSize = 0x7FFFFFF0;
  EXPECT_EQ(COMM_BLUETOOTH_INIT(&p, "", 0, 0), nullptr) << "no overflow of PackageSize + 16";
  EXPECT_EQ(COMM_BLUETOOTH_CLOSE(nullptr), 1);
}

TEST_F(BtModuleTest, BridgeExportsHonourOffsetsAndBounds) {
  // The 9s sit before offset 2 and must not be sent.
  unsigned char out[6] = {9, 9, 1, 2, 3, 4};
  EXPECT_EQ(BTWrite(out, 2, 4), 4);
  ASSERT_EQ(bridge_.writes.size(), 1u);
  EXPECT_EQ(bridge_.writes[0], (Bytes{1, 2, 3, 4}));
  bridge_.incoming = {7, 8, 9};
  unsigned char in[5] = {0};
  // Four bytes are asked for and three are waiting, so indexes 1 to 3 are filled and the zeros on
  // both sides remain.
  EXPECT_EQ(BTRead(in, 1, 4), 3);
  EXPECT_EQ(Bytes(in, in + 5), (Bytes{0, 7, 8, 9, 0}));
  EXPECT_EQ(BTWrite(nullptr, 0, 4), -1);
  EXPECT_EQ(BTRead(in, -1, 4), -1);
  EXPECT_EQ(BTInit("addr"), 0);
  EXPECT_EQ(BTFree(), 0);
  EXPECT_EQ(BTSelect(), 0);
}

TEST_F(BtModuleTest, ClearBtDataReadsWhileDataIsWaiting) {
  bridge_.selectsWithData = 3;
  // Set above 2048 so that the size asked for by ClearBTData limits each read. With the default of
  // 64, three reads would drop just 192 bytes.
  bridge_.readChunk = 4096;
  bridge_.incoming = payloadOf(5000);
  ClearBTData();
  EXPECT_EQ(bridge_.readCalls, 3);
  EXPECT_EQ(bridge_.pos, 5000u) << "2048 + 2048 + 904 bytes dropped";
}

// Uses no fixture, because the lookup needs neither a bound bridge nor an open handle.
TEST(BtRegistration, ModuleIsRegisteredByProtocolAndLibraryName) {
  ST_COMM_MODULE* m = find_comm_module_by_proto("BLUETOOTH");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(find_comm_module_by_library("dnbtcomm"), m);
  EXPECT_EQ(find_comm_module_by_library("dnbtcomm.so"), m);
  EXPECT_STREQ(m->library, "dnbtcomm");
  EXPECT_EQ(m->INIT, ovx::btcommInit);
  EXPECT_EQ(m->CLOSE, ovx::btcommClose);
  EXPECT_EQ(m->SEND, ovx::btcommSend);
  EXPECT_EQ(m->READ, ovx::btcommRead);
  EXPECT_EQ(m->TERMINALREAD, ovx::btcommTerminalRead);
  EXPECT_EQ(m->SENDCMD, ovx::btcommSendCmd);
  EXPECT_EQ(m->READCMD, ovx::btcommReadCmd);
  ASSERT_NE(m->NAME, nullptr);
  EXPECT_STREQ(m->NAME(nullptr), "BLUETOOTH");
  // These slots are null, so code calling through the table has to test them first. ERROR is among
  // them although COMM_BLUETOOTH_ERROR exists as a function.
  EXPECT_EQ(m->FLUSH, nullptr);
  EXPECT_EQ(m->SENDTOMODEM, nullptr);
  EXPECT_EQ(m->READFROMMODEM, nullptr);
  EXPECT_EQ(m->ERROR, nullptr);
}

}  // namespace
