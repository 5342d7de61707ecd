// Raw envelopes over the TCP module: sizes, split heads, resynchronisation,
// oversized envelopes and stopping a waiting read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "ovx/comm.h"

namespace {

using ovx::test::Bytes;
using ovx::test::Clock;
using ovx::test::envelope;
using ovx::test::msSince;

// Neighbouring bytes differ by 7 modulo 256, so a lost or shifted byte shows up in a comparison.
// Seed 1 gives 1, 8, 15 and so on; different seeds tell two packets apart.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

using TcpEnvelopeTest = ovx::test::TcpLinkTest;

TEST_F(TcpEnvelopeTest, SendWrapsThePacket) {
  open();
  const Bytes packet = {0x0B, 0x00, 0x12, 0x34, 0x01, 0x00, 0x02, 0x00, 'a', 'b'};
  // The result counts the envelope head too: 4 magic bytes, 4 length bytes and the 10 of the
  // packet make 18.
  ASSERT_EQ(tcpcomm_SEND(handle_, packet.data(), 10), 18);
  EXPECT_EQ(peer_.receive(18), envelope(packet));
}

TEST_F(TcpEnvelopeTest, LargestTerminalPacketGoesOutDespiteTheSmallPackageSize) {
  // The terminal engine opens with PackageSize 5120 yet sends 64 KiB blocks.
  open(5120, 3000);
  const Bytes packet = pattern(65536 + 8, 3);
  int rc = 0;
  // The send has its own thread so that the peer can read meanwhile; a block of this size may not
  // fit in the socket buffers, and the send would then wait for a reader. rc may be read only
  // after the join.
  std::thread sender([&] { rc = tcpcomm_SEND(handle_, packet.data(), static_cast<int>(packet.size())); });
  const Bytes got = peer_.receive(packet.size() + 8, 5000);
  sender.join();
  EXPECT_EQ(rc, static_cast<int>(packet.size() + 8));
  EXPECT_EQ(got, envelope(packet));
  // The Dorn frame limit of the same link is unchanged.
  Bytes data(5125, 1);
  // PackageSize still bounds framed commands: 5125 payload bytes exceed 5120 and give -110, though
  // a packet of 65544 bytes has just gone out raw.
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 5125, nullptr), -110);
}

TEST_F(TcpEnvelopeTest, OversizedSendIsRefused) {
  open(5120);
  // One byte over 0x10010, which is 65553 bytes. A negative length gets the same code as an
  // oversized one.
  Bytes packet(0x10010 + 1, 0);
  EXPECT_EQ(tcpcomm_SEND(handle_, packet.data(), static_cast<int>(packet.size())), -110);
  EXPECT_EQ(tcpcomm_SEND(handle_, packet.data(), -1), -110);
}

TEST_F(TcpEnvelopeTest, ReadsAnEnvelopeWithASplitHeadAndBody) {
  open();
  const Bytes packet = pattern(700, 9);
  // The 708 bytes go out five at a time, so the first piece ends inside the 8-byte head, after one
  // byte of the length. The reader has to collect both head and body over many arrivals.
  std::thread sender([&] { peer_.sendSplit(envelope(packet), 5, 1); });
  uint8_t buf[1024];
  const int rc = tcpcomm_READ(handle_, buf, sizeof buf, 3000);
  // Joined before the ASSERT, which returns from the test on failure: destroying a thread that is
  // still joinable ends the process.
  sender.join();
  ASSERT_EQ(rc, 700);
  EXPECT_EQ(Bytes(buf, buf + 700), packet);
}

TEST_F(TcpEnvelopeTest, GarbageIsSkippedAndTheStreamRecovers) {
  open();
  const Bytes first = pattern(40, 1);
  const Bytes second = pattern(30, 2);
  Bytes stream = ovx::test::bytesOf("garbage!garbage!");
  const Bytes e1 = envelope(first);
  stream.insert(stream.end(), e1.begin(), e1.end());
  ASSERT_TRUE(peer_.send(stream));
  uint8_t buf[128];
  // The first read resynchronises: it drops the garbage and the envelope
  // found behind it, and reports nothing.
  EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 0);
  // Sent only after the first read has returned, so the resynchronisation cannot have taken any of
  // it.
  ASSERT_TRUE(peer_.send(envelope(second)));
  ASSERT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 30);
  EXPECT_EQ(Bytes(buf, buf + 30), second);
}

TEST_F(TcpEnvelopeTest, HeadArrivingAloneEndsTheResynchronisation) {
  open();
  const Bytes dropped = envelope(pattern(40, 1));
  const Bytes next = pattern(30, 2);
  std::thread sender([&] {
    peer_.send(ovx::test::bytesOf("garbage!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The pauses make the 8-byte head arrive with no body behind it. The 40 body bytes that follow
    // must be dropped with it and not be taken for a new head, or the second read would not return
    // the 30 bytes of next.
    peer_.send(Bytes(dropped.begin(), dropped.begin() + 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer_.send(Bytes(dropped.begin() + 8, dropped.end()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer_.send(envelope(next));
  });
  uint8_t buf[128];
  EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 0);
  const int rc = tcpcomm_READ(handle_, buf, sizeof buf, 1000);
  sender.join();
  ASSERT_EQ(rc, 30) << "the envelope after the dropped one is read whole";
  EXPECT_EQ(Bytes(buf, buf + 30), next);
}

TEST_F(TcpEnvelopeTest, EnvelopeLargerThanTheCallerBufferIsDropped) {
  open();
  const Bytes big = pattern(300, 4);
  const Bytes small = pattern(20, 5);
  Bytes stream = envelope(big);
  const Bytes e2 = envelope(small);
  stream.insert(stream.end(), e2.begin(), e2.end());
  // The read is offered 64 of these 80 bytes; the other 16 stand behind the buffer to reveal a
  // write past its end.
  Bytes guard(64 + 16, 0xEE);
  ASSERT_TRUE(peer_.send(stream));
  EXPECT_EQ(tcpcomm_READ(handle_, guard.data(), 64, 1000), 0);
  EXPECT_EQ(Bytes(guard.begin(), guard.end()), Bytes(80, 0xEE)) << "nothing written";
  // The whole 300-byte body must have been consumed, or this read would start in the middle of it
  // and not at the next head.
  ASSERT_EQ(tcpcomm_READ(handle_, guard.data(), 64, 1000), 20);
  EXPECT_EQ(Bytes(guard.begin(), guard.begin() + 20), small);
}

TEST_F(TcpEnvelopeTest, PreReadThrowsAwayAWaitingEnvelope) {
  open();
  ASSERT_TRUE(peer_.send(envelope(pattern(50, 6))));
  // Gives the envelope time to arrive, since PREREAD is meant to find it already waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tcpcomm_PREREAD(handle_), 0);
  const Bytes next = pattern(12, 7);
  ASSERT_TRUE(peer_.send(envelope(next)));
  uint8_t buf[64];
  ASSERT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 12);
  EXPECT_EQ(Bytes(buf, buf + 12), next);
}

TEST_F(TcpEnvelopeTest, BodyCutShortReturnsWhatCameAfterTheTimeOut) {
  open();
  const Bytes e = envelope(pattern(100, 8));
  // The head announces 100 bytes but only 60 follow it, so the read waits out its 300 ms and
  // returns the 60 it has.
  ASSERT_TRUE(peer_.send(Bytes(e.begin(), e.begin() + 8 + 60)));
  uint8_t buf[128];
  EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 300), 60);
}

TEST_F(TcpEnvelopeTest, TerminalReadFromAnotherThreadEndsAWaitingRead) {
  open();
  uint8_t buf[64];
  // The read may wait 10 s and the stop comes after the default 200 ms, so a lag under 250 ms
  // means that the stop ended it and not the time-out.
  const auto r = ovx::test::readStoppedFromAnotherThread(
      [&] { return tcpcomm_READ(handle_, buf, sizeof buf, 10000); },
      [&] { tcpcomm_TERMINALREAD(handle_); });
  EXPECT_EQ(r.result, 0);
  EXPECT_LT(r.lagMs, 250);
}

TEST_F(TcpEnvelopeTest, RawReadClearsTheStopFlag) {
  open();
  // The stop is set while no read is waiting. The next raw read must still deliver its packet and
  // not end at once on the old flag.
  tcpcomm_TERMINALREAD(handle_);
  const Bytes packet = pattern(10, 1);
  ASSERT_TRUE(peer_.send(envelope(packet)));
  uint8_t buf[64];
  EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 10);
  // Framed reads work again too.
  ASSERT_TRUE(peer_.send(ovx::test::dornFrame(200, {})));
  int cmd = -1;
  int len = 0;
  // An empty payload still makes a frame of 8 bytes: 5 of head, 2 of CRC and the tail. No buffer
  // is needed for it.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, nullptr, &len, 1000), 8);
}

TEST_F(TcpEnvelopeTest, BlockedSendGivesUpAfterTheLinkTimeOut) {
  open(5120, 300);  // the peer never reads
  const Bytes packet(65536, 0x33);
  int rc = 0;
  long lastMs = 0;
  // Early sends succeed while the socket buffers have room. The loop goes on until one fails, and
  // lastMs then holds the time of that failing call alone, to be compared with the 300 ms link
  // time-out.
  for (int i = 0; i < 1000 && rc >= 0; ++i) {
    const auto t0 = Clock::now();
    rc = tcpcomm_SEND(handle_, packet.data(), static_cast<int>(packet.size()));
    lastMs = msSince(t0);
  }
  EXPECT_EQ(rc, -6) << "would block, reported as a failure";
  EXPECT_GE(lastMs, 250);
  EXPECT_LT(lastMs, 2000);
}

TEST_F(TcpEnvelopeTest, SilentPeerGivesZeroAfterTheTimeOut) {
  open();
  uint8_t buf[64];
  const auto t0 = Clock::now();
  EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 250), 0);
  // The lower bound sits a little under the 250 ms time-out to leave room for clock rounding.
  EXPECT_GE(msSince(t0), 240);
  EXPECT_LT(msSince(t0), 1500);
}

// The envelope head is found wherever it lies in the stream: behind junk,
// split across writes, in the middle of a chunk. The first read drops the
// junk and the envelope found behind it; the envelope that came after it
// (in the same write as the first one's tail) is the next read's whole.
TEST_F(TcpEnvelopeTest, HeadIsFoundAcrossWritesAndWhatFollowsIsKept) {
  const Bytes first = envelope(pattern(40, 1));
  const Bytes next = pattern(30, 2);
  const Bytes second = envelope(next);
  const Bytes junk = ovx::test::bytesOf("junk!");
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Takes the bytes from `from` up to but not including `to`, so adjoining slices share no byte.
  auto slice = [](const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
  };
  // In an envelope, bytes 0 to 3 are the magic and 4 to 7 the length, so the slice from 1 to 6
  // ends halfway through the length. In the last case the stream begins 50 50 50 82 7D: a search
  // that starts afresh after the mismatch at the third byte would miss the head that began at the
  // second.
  struct Case {
    const char* what;
    std::vector<Bytes> writes;
  } cases[] = {
      {"magic split after two bytes",
       {cat({junk, slice(first, 0, 2)}), cat({slice(first, 2, first.size()), second})}},
      {"magic split after one byte, length split too",
       {cat({junk, slice(first, 0, 1)}), slice(first, 1, 6),
        cat({slice(first, 6, first.size()), second})}},
      {"magic in the middle of one chunk", {cat({junk, junk, first, second})}},
      {"magic after a byte that begins it", {cat({Bytes{0x50}, first, second})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    std::thread sender([&] {
      for (const Bytes& w : c.writes) {
        peer_.send(w);
        // Keeps the writes apart so that they reach the reader as separate chunks.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
      }
    });
    uint8_t buf[128] = {};
    EXPECT_EQ(tcpcomm_READ(handle_, buf, sizeof buf, 1000), 0) << "the resynchronising read";
    const int rc = tcpcomm_READ(handle_, buf, sizeof buf, 1000);
    sender.join();
    ASSERT_EQ(rc, 30);
    EXPECT_EQ(Bytes(buf, buf + 30), next);
    tcpcomm_CLOSE(handle_);
    // Each round opens a link of its own. Clearing the handle keeps TearDown from closing the last
    // one a second time; after a failed ASSERT it is still set, and TearDown closes it.
    handle_ = nullptr;
  }
}

}  // namespace
