// Chunked transfers against the simulated panel: uploads at the one-frame
// boundary, chunk sizes, the hash check, announced downloads (plain and
// LZO1X-compressed), and their faults: wrong echoed offsets, refused
// chunks, answers larger than the buffer and a link lost mid-transfer.
#include <chrono>
#include <cstdio>

#include "dorn_fixture.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

// Every exchange here is answered: a generous time-out costs nothing and
// keeps a briefly stalled machine from failing them.
constexpr int kExchangeTimeout = 1500;  // ms

// Supplies the last part of the generated test names, as in
// Links/DornTransferTest.InlineAnswer/Tcp. GoogleTest wants these suffixes unique and free of
// punctuation.
std::string linkName(const ::testing::TestParamInfo<PanelLink>& p) {
  return p.param == PanelLink::Udp ? "Udp" : "Tcp";
}

// Text that LZO1X shrinks, but not to one chunk.
std::string mixedText(size_t n) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    // Unsigned arithmetic wraps at 32 bits, so each run produces the same text and a failure can
    // be repeated.
    x = x * 1103515245u + 12345u;
    // Bits 16 to 19 choose one of the letters a to p, about four bits of information per byte. The
    // first step gives x = 3554416254, so the index is 12 and the text starts with 'm'.
    s += static_cast<char>('a' + ((x >> 16) % 16));
  }
  return s;
}

// Table-like lines: LZO1X shrinks them to a fraction, still several chunks.
std::string recordText(size_t n) {
  std::string s;
  uint32_t x = 777;
  // The longest line possible has 46 characters: up to 10 digits for Pin, 8 for CardNo (x >> 8
  // stays below 16777216) and 2 for the person.
  char line[64];
  for (int i = 0; s.size() < n; ++i) {
    x = x * 1103515245u + 12345u;
    std::snprintf(line, sizeof line, "Pin=%d,CardNo=%u,Name=Person %d\n", i, x >> 8, i % 97);
    s += line;
  }
  // The loop stops after a whole line and so can overshoot; the cut gives exactly n bytes, which
  // the length checks rely on.
  s.resize(n);
  return s;
}

// Runs its tests once per link. SetUp opens a session of its own for each test and forgets the
// frames that opening it caused, so that the command lists checked later start with the test's
// first request.
class DornTransferTest : public DornPanelTest, public ::testing::WithParamInterface<PanelLink> {
 protected:
  void SetUp() override {
    DornPanelTest::SetUp();
    session = openSession(GetParam());
    ASSERT_NE(session, nullptr) << COMMDORN_LASTERROR();
    sim.clearFrames();
  }
  void TearDown() override {
    // What a failure needs to be told apart: a slow machine or a fault.
    if (HasFailure())
      std::fprintf(stderr, "last read: %lld ms, length %d; the panel received %zu frames\n",
                   static_cast<long long>(lastReadMs), lastLength, sim.frames().size());
    COMMDORN_CLOSE(session);
    DornPanelTest::TearDown();
  }
  // Sizes are derived from the session's own value instead of a constant. Over TCP it is 5120,
  // which gives the 5104-byte chunks checked below.
  int packageSize() const { return session->params.PackageSize; }

  // COMMDORN_READCMDDATA with `request`; the answer in *answer.
  int readCmdData(uint16_t command, const std::string& request, int capacity,
                  std::string* answer, uint16_t* replyCommand = nullptr) {
    // One buffer serves both directions: the request is placed at its start and the answer
    // overwrites it. The request must therefore fit in `capacity`, or it would spill into the
    // guard bytes behind.
    buffer.assign(static_cast<size_t>(capacity) + kGuard, kGuardByte);
    std::copy(request.begin(), request.end(), buffer.begin());
    unsigned short cmd = command;
    // Goes in as the capacity and comes out as the length of the answer, which need not equal the
    // result code.
    int length = capacity;
    const auto start = std::chrono::steady_clock::now();
    const int rc = COMMDORN_READCMDDATA(session, &cmd, buffer.data(), &length,
                                        static_cast<int>(request.size()), kExchangeTimeout);
    lastReadMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    if (replyCommand != nullptr) *replyCommand = cmd;
    // The length is checked before it is used, so a wrong one leaves *answer alone instead of
    // copying past the buffer.
    if (answer != nullptr && rc >= 0 && length >= 0 && length <= capacity)
      answer->assign(buffer.begin(), buffer.begin() + length);
    // Kept even after a failure, because for a compressed answer only this value tells the
    // expanded size.
    lastLength = length;
    return rc;
  }
  // Pass the capacity given to the last readCmdData() call: the guard is whatever lies behind it
  // in the buffer.
  bool guardIntact(int capacity) const {
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
      if (buffer[i] != kGuardByte) return false;
    return true;
  }
  // The command of the last frame the panel received (0, and a failure, if none).
  uint8_t lastReceivedCommand() const {
    const auto frames = sim.frames();
    if (frames.empty()) {
      // ADD_FAILURE does not leave the function, so a value has to be returned as well.
      ADD_FAILURE() << "the panel received nothing";
      return 0;
    }
    return frames.back().command;
  }
  // The announcement the panel sent last.
  bool announcedCompressed() const {
    // Returns at the first announcement found in the list, so it suits tests with a single
    // announced answer. Byte 0 of the announcement is the compression flag.
    for (const PanelFrame& f : sim.replies())
      if (f.command == CMD_PREPARE_DATA_NEW && !f.data.empty()) return f.data[0] != 0;
    ADD_FAILURE() << "no announcement";
    return false;
  }

  // The guard only reveals a write that changes it; the plain texts served here are ASCII and
  // cannot contain 0xEE.
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xEE;
  DornSession* session = nullptr;
  std::vector<unsigned char> buffer;
  int lastLength = 0;
  long long lastReadMs = 0;
};

// Sends a request whose answer is just a code. Unlike readCmdData(), it passes no answer buffer
// and keeps the request in a vector of its own, padded to at least 64 bytes while the length
// passed stays that of the request.
int sendCmdData(DornSession* s, uint16_t command, const std::string& request,
                uint16_t* replyCommand) {
  std::vector<unsigned char> data(request.begin(), request.end());
  data.resize(std::max<size_t>(data.size(), 64));
  unsigned short cmd = command;
  int capacity = 64;
  const int rc = COMMDORN_SENDCMDDATA(s, &cmd, nullptr, &capacity, data.data(),
                                      static_cast<int>(request.size()), kExchangeTimeout);
  EXPECT_EQ(capacity, 64) << "the capacity is never written";
  *replyCommand = cmd;
  return rc;
}

// A file read request: name length, name, then `padding` bytes the panel
// ignores (to make the request as large as a test needs).
std::string fileRequest(const std::string& name, size_t padding = 0) {
  // The length is a single byte, so a name can have at most 255 characters. "big.bin" gives the
  // byte 7 and seven letters, 8 bytes before any padding.
  return std::string(1, static_cast<char>(name.size())) + name + std::string(padding, '\0');
}

void putFile(sim::PanelSim& panel, const std::string& name, const std::string& content) {
  panel.setFile(name, Bytes(content.begin(), content.end()));
}

// `total` counts the five characters of "Note=" and must not be below 5, or the subtraction would
// wrap. The value stored by the panel is thus total - 5 long.
std::string noteRequest(size_t total) { return "Note=" + repeatText('n', total - 5); }

TEST_P(DornTransferTest, RequestBelowPackageSizeMinusEightGoesInOneFrame) {
  // The largest request that still goes out whole: 5111 bytes over TCP. Together with the next
  // test it pins the boundary from both sides.
  const size_t oneFrame = static_cast<size_t>(packageSize() - 9);
  uint16_t cmd = 0;
  EXPECT_EQ(sendCmdData(session, CMD_SET_DEVICE_PARAM, noteRequest(oneFrame), &cmd), 0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  ASSERT_EQ(receivedCommands(), std::vector<uint8_t>{uint8_t{CMD_SET_DEVICE_PARAM}});
  EXPECT_EQ(sim.frames()[0].data.size(), oneFrame);
  EXPECT_EQ(sim.param("Note").size(), oneFrame - 5);
}

// At 5112 bytes over TCP the request no longer goes out whole. The chunks hold 5104 bytes, so a
// second one carries the remaining 8, which is why CMD_DATA_NEW appears twice.
TEST_P(DornTransferTest, OneByteMoreIsUploadedHashedAndFreed) {
  const size_t total = static_cast<size_t>(packageSize() - 8);
  const std::string request = noteRequest(total);
  uint16_t cmd = 0;
  EXPECT_EQ(sendCmdData(session, CMD_SET_DEVICE_PARAM, request, &cmd), 0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(receivedCommands(),
            (std::vector<uint8_t>{CMD_PREPARE_DATA_NEW, CMD_DATA_NEW, CMD_DATA_NEW, CMD_HASH_DATA,
                                  CMD_FREE_DATA_NEW}));
  const auto frames = sim.frames();
  // The upload is announced with two little-endian 32-bit numbers, the total length and the
  // package size.
  ASSERT_EQ(frames[0].data.size(), 8u);
  EXPECT_EQ(getU32le(frames[0].data.data()), total);
  EXPECT_EQ(getU32le(frames[0].data.data() + 4), static_cast<uint32_t>(packageSize()));
  // The hash frame names the command that the uploaded bytes are for; the command itself is never
  // sent as a frame of its own.
  EXPECT_EQ(frames[3].data, Bytes{CMD_SET_DEVICE_PARAM});
  EXPECT_TRUE(frames[4].data.empty());
  EXPECT_EQ(sim.param("Note"), request.substr(5)) << "the panel ran the uploaded command";
}

TEST_P(DornTransferTest, UploadChunksArePackageSizeMinusSixteen) {
  const std::string data = mixedText(12000);
  EXPECT_EQ(COMMDORN_SENDDATA(session, reinterpret_cast<const unsigned char*>(data.data()), 12000,
                              0, kExchangeTimeout),
            0);
  const auto chunks = received(CMD_DATA_NEW);
  const uint32_t step = static_cast<uint32_t>(packageSize() - 16);
  // Division rounded up: (12000 + 5103) / 5104 is 3 over TCP.
  ASSERT_EQ(chunks.size(), (12000 + step - 1) / step);
  uint32_t offset = 0;
  for (const PanelFrame& f : chunks) {
    SCOPED_TRACE(offset);
    ASSERT_GE(f.data.size(), 4u);
    EXPECT_EQ(getU32le(f.data.data()), offset);
    // Full chunks until the last, which takes what is left. A frame is 4 bytes longer than its
    // data because the offset comes first.
    const size_t n = std::min<size_t>(step, 12000 - offset);
    EXPECT_EQ(f.data.size(), n + 4);
    EXPECT_EQ(std::string(f.data.begin() + 4, f.data.end()), data.substr(offset, n));
    offset += static_cast<uint32_t>(n);
  }
  if (GetParam() == PanelLink::Tcp) {
    // 5104, 5104 and 1792 bytes at offsets 0, 5104 and 10208.
    EXPECT_EQ(chunks[1].data.size(), 5104u + 4);
    EXPECT_EQ(getU32le(chunks[2].data.data()), 10208u);
    EXPECT_EQ(chunks[2].data.size(), 1792u + 4);
  }
  sim.clearFrames();
  // The fifth argument, 1 here and 0 above, puts CMD_PREPARE_BREAK_DATA in front. The list also
  // shows that COMMDORN_SENDDATA neither asks for the hash nor frees the data; that belongs to
  // COMMDORN_SENDCMDDATA.
  EXPECT_EQ(COMMDORN_SENDDATA(session, reinterpret_cast<const unsigned char*>(data.data()), 10, 1,
                              kExchangeTimeout),
            0);
  EXPECT_EQ(receivedCommands(),
            (std::vector<uint8_t>{CMD_PREPARE_BREAK_DATA, CMD_PREPARE_DATA_NEW, CMD_DATA_NEW}));
}

// The hash is asked for once and its refusal is no error: the upload is still freed and the
// command still takes effect. Only a hash that differs, as in the next test, stops it.
TEST_P(DornTransferTest, PanelWithoutHashCommandIsAccepted) {
  sim.setHash(false);
  const std::string request = noteRequest(static_cast<size_t>(packageSize() + 100));
  uint16_t cmd = 0;
  EXPECT_EQ(sendCmdData(session, CMD_SET_DEVICE_PARAM, request, &cmd), 0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(received(CMD_HASH_DATA).size(), 1u);
  EXPECT_EQ(received(CMD_FREE_DATA_NEW).size(), 1u);
  EXPECT_EQ(sim.param("Note"), request.substr(5));
}

// A mismatch ends the exchange at once: nothing is freed, and "Note" keeps the value "none"
// because the command was not run.
TEST_P(DornTransferTest, WrongPanelHashFailsTheUpload) {
  sim.wrongHash(1);
  LogCapture log;
  uint16_t cmd = 0;
  EXPECT_EQ(sendCmdData(session, CMD_SET_DEVICE_PARAM, noteRequest(static_cast<size_t>(packageSize())),
                        &cmd),
            ERR_CMD_DATA_CRC_ERROR);
  EXPECT_EQ(cmd, CMD_ACK_ERROR_NEW);
  EXPECT_TRUE(log.contains("crc232 check error! hashDevReply="));
  EXPECT_TRUE(received(CMD_FREE_DATA_NEW).empty());
  EXPECT_EQ(sim.param("Note"), "none");
}

// A short answer comes in the reply itself, so there is nothing to fetch or free. The result is
// its length: 11 characters for "DeviceName=" and 10 for the value.
TEST_P(DornTransferTest, InlineAnswer) {
  std::string answer;
  uint16_t cmd = 0;
  EXPECT_EQ(readCmdData(CMD_GET_DEVICE_PARAM, "DeviceName", 256, &answer, &cmd), 21);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(answer, "DeviceName=Panel-Test");
  EXPECT_EQ(receivedCommands(), std::vector<uint8_t>{uint8_t{CMD_GET_DEVICE_PARAM}});
}

TEST_P(DornTransferTest, PlainAnnouncedAnswerIsFetchedInChunksAndFreed) {
  // A threshold far above the 9000 bytes keeps the answer plain, which makes the result equal to
  // the length of the file.
  sim.setCompressThreshold(1u << 30);
  const std::string content = mixedText(9000);
  putFile(sim, "big.bin", content);
  std::string answer;
  uint16_t cmd = 0;
  EXPECT_EQ(readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 16384, &answer, &cmd), 9000);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(answer, content);
  EXPECT_FALSE(announcedCompressed());
  const auto chunks = received(CMD_READ_DATA_NEW);
  // Only a lower bound, and below only rising offsets from 0, so the test does not depend on the
  // exact chunk size.
  ASSERT_GE(chunks.size(), 3u);
  uint32_t previous = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const uint32_t offset = getU32le(chunks[i].data.data());
    if (i == 0) EXPECT_EQ(offset, 0u);
    else EXPECT_GT(offset, previous);
    previous = offset;
  }
  EXPECT_EQ(lastReceivedCommand(), CMD_FREE_DATA_NEW);
  EXPECT_TRUE(guardIntact(16384));
}

// Result and length differ here: the result counts compressed bytes fetched, while the length
// comes back as the 20000 bytes after expansion.
TEST_P(DornTransferTest, CompressedAnnouncedAnswerIsExpanded) {
  sim.setCompressThreshold(1);
  const std::string content = recordText(20000);
  putFile(sim, "big.bin", content);
  std::string answer;
  uint16_t cmd = 0;
  const int rc = readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 32768, &answer, &cmd);
  EXPECT_GT(rc, 0);
  EXPECT_LT(rc, 20000) << "the result counts the bytes fetched";
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(lastLength, 20000);
  EXPECT_EQ(answer, content);
  EXPECT_TRUE(announcedCompressed());
  EXPECT_GE(received(CMD_READ_DATA_NEW).size(), 2u);
  EXPECT_EQ(lastReceivedCommand(), CMD_FREE_DATA_NEW);
  EXPECT_TRUE(guardIntact(32768));
}

TEST_P(DornTransferTest, LargeRequestWithAnnouncedAnswer) {
  const std::string content = mixedText(9000);
  putFile(sim, "big.bin", content);
  // The padding lifts the request to the package size plus 8, above the one-frame limit, so it is
  // uploaded first and its answer is then downloaded.
  const std::string request = fileRequest("big.bin", static_cast<size_t>(packageSize()));
  std::string answer;
  uint16_t cmd = 0;
  EXPECT_GT(readCmdData(CMD_GET_BINARYDATA, request, 16384, &answer, &cmd), 0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(answer, content);
  EXPECT_EQ(received(CMD_HASH_DATA).size(), 1u);
  EXPECT_EQ(received(CMD_FREE_DATA_NEW).size(), 2u) << "upload freed, then download freed";
}

// The offset echoed in a chunk is compared with the one requested. The first chunk already fails,
// so no second one is requested, yet the panel's buffer has to be freed for later reads to work.
TEST_P(DornTransferTest, WrongEchoedOffsetEndsWithMinus109AndStillFrees) {
  putFile(sim, "big.bin", mixedText(9000));
  sim.wrongChunkOffset(1);
  LogCapture log;
  EXPECT_EQ(readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 16384, nullptr),
            kDornErrChunkPosition);
  EXPECT_TRUE(log.contains("Invalid data pos reply"));
  EXPECT_EQ(received(CMD_READ_DATA_NEW).size(), 1u);
  EXPECT_EQ(lastReceivedCommand(), CMD_FREE_DATA_NEW);
  // The panel let go of the answer: the next read starts afresh.
  std::string answer;
  EXPECT_GT(readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 16384, &answer), 0);
  EXPECT_EQ(answer.size(), 9000u);
}

TEST_P(DornTransferTest, RefusedChunkEndsWithThePanelCodeAndStillFrees) {
  putFile(sim, "big.bin", mixedText(9000));
  // The negative code in the panel's refusal becomes the result of the whole read.
  sim.refuseChunk(1, -12);
  EXPECT_EQ(readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 16384, nullptr),
            ERR_CMD_PROCESS_ERROR);
  EXPECT_EQ(lastReceivedCommand(), CMD_FREE_DATA_NEW);
}

// The size is checked against the announcement, before the first chunk is requested: 9000 bytes do
// not fit in 4000, whether they would come plain or compressed.
TEST_P(DornTransferTest, AnswerLargerThanTheBufferIsRefusedUnwritten) {
  putFile(sim, "big.bin", mixedText(9000));
  for (size_t threshold : {size_t{1} << 30, size_t{1}}) {
    SCOPED_TRACE(threshold);
    sim.setCompressThreshold(threshold);
    // Without this the second round would also see the frames of the first.
    sim.clearFrames();
    EXPECT_EQ(readCmdData(CMD_GET_BINARYDATA, fileRequest("big.bin"), 4000, nullptr),
              ERR_BUFFER_NOT_ENOUGH);
    EXPECT_TRUE(guardIntact(4000));
    EXPECT_TRUE(received(CMD_READ_DATA_NEW).empty());
    EXPECT_EQ(lastReceivedCommand(), CMD_FREE_DATA_NEW);
  }
}

TEST_P(DornTransferTest, BufferAndChunkArgumentsAreChecked) {
  unsigned short cmd = CMD_GET_DEVICE_PARAM;
  int length = 0;
  unsigned char one[1];
  EXPECT_EQ(COMMDORN_READCMDDATA(session, &cmd, one, &length, 0, kExchangeTimeout),
            ERR_BUFFER_NOT_ENOUGH);
  length = 16;
  EXPECT_EQ(COMMDORN_READCMDDATA(session, &cmd, nullptr, &length, 0, kExchangeTimeout),
            ERR_BUFFER_NOT_ENOUGH);
  cmd = CMD_READ_DATA_NEW;
  char buf[16];
  EXPECT_EQ(READDATA(session, &cmd, buf, 16, 4, kExchangeTimeout), ERR_DATA_READ_LENGTH_ERROR);
  // All three calls must fail on their arguments alone, before anything reaches the panel.
  EXPECT_TRUE(sim.frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, DornTransferTest,
                         ::testing::Values(PanelLink::Tcp, PanelLink::Udp), linkName);

using DornLinkLossTest = DornPanelTest;

// The panel serves one chunk and closes the link on the second request, hence two
// CMD_READ_DATA_NEW frames. Compression is kept off so that the 12000 bytes do need several
// chunks.
TEST_F(DornLinkLossTest, LinkClosedMidDownloadIsReportedWithoutHanging) {
  DornSession* s = openSession(PanelLink::Tcp);
  ASSERT_NE(s, nullptr);
  sim.setCompressThreshold(1u << 30);
  putFile(sim, "big.bin", mixedText(12000));
  sim.closeMidTransfer(1);
  std::vector<unsigned char> buf(16384);
  const std::string request = fileRequest("big.bin");
  std::copy(request.begin(), request.end(), buf.begin());
  unsigned short cmd = CMD_GET_BINARYDATA;
  int length = 16384;
  const auto start = std::chrono::steady_clock::now();
  const int rc = COMMDORN_READCMDDATA(s, &cmd, buf.data(), &length,
                                      static_cast<int>(request.size()), kRequestTimeout);
  EXPECT_EQ(rc, ERR_NORESPOSE);
  EXPECT_EQ(received(CMD_READ_DATA_NEW).size(), 2u);
  COMMDORN_CLOSE(s);
  // Taken after COMMDORN_CLOSE, so the five seconds also cover closing a session whose link is
  // gone.
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ovx::test
