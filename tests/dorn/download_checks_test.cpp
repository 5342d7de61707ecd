// Announced downloads against a scripted comm module, for the answers a
// well-behaved panel never sends: a wrong CRC-32, a damaged LZO1X block, a
// short announcement, oversized or refused chunks, a bad chunk length.
// Every case must end in its code, leave the caller's buffer bounded and
// still free the panel's buffer.
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "ovx/dorn.h"
#include "runtime/crc.h"
#include "runtime/lzo_buffer.h"
#include "transport/comm_registry.h"
#include "transport/wire_bytes.h"
#include <gtest/gtest.h>

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One answer of the scripted link: scriptSendCmd stores it in gScript.pending and scriptReadCmd
// hands it out. Left at its defaults it is a plain acknowledgement without data.
struct Reply {
  int command = CMD_ACK_OK_NEW;
  Bytes payload;
};

// The scripted link: records requests, answers through `respond`.
struct Script {
  // Not asked about connecting, freeing or disconnecting; scriptSendCmd answers those itself but
  // still records them.
  std::function<Reply(int command, const Bytes& data)> respond;
  std::vector<int> commands;
  Reply pending;
  // There is room for one answer only: a new request replaces an answer that was not read.
  bool hasPending = false;
} gScript;

// Its address serves as the non-null link handle; the value is not used.
int gLink;

void* scriptInit(ST_COMM_PARAMS*, const char*, uint16_t, int) { return &gLink; }
int scriptClose(void*) { return 1; }
const char* scriptName(void*) { return "TCPSCRIPT"; }
int scriptTerminalRead(void*) { return 1; }
// Answers at once but only stores the answer, so the caller has to follow with scriptReadCmd. A
// null `data` counts as an empty request.
int scriptSendCmd(void*, int command, const unsigned char* data, int length, _SessionHdr_*) {
  gScript.commands.push_back(command);
  const Bytes request(data, data + (data != nullptr ? length : 0));
  if (command == CMD_CONNECT_EX) {
    gScript.pending = Reply{CMD_ACK_ERROR_NEW, {0xF3}};  // a panel without sessions
  } else if (command == CMD_CONNECT_NEW || command == CMD_FREE_DATA_NEW ||
             command == CMD_DISCONNECT) {
    // Answering CMD_DISCONNECT without `respond` matters in TearDown: `respond` may then still
    // hold a lambda that refers to locals of the finished test.
    gScript.pending = Reply{};
  } else {
    gScript.pending = gScript.respond(command, request);
  }
  gScript.hasPending = true;
  return length + 8;
}
// Returns 0 when no answer is waiting. An answer too long for the buffer is not copied: the length
// becomes -112, or stays as it is when it was zero or less, and the return value is still the
// answer's size plus 8.
int scriptReadCmd(void*, int* command, unsigned char* buffer, int* length, int) {
  if (!gScript.hasPending) return 0;
  gScript.hasPending = false;
  const Reply& r = gScript.pending;
  *command = r.command;
  const int n = static_cast<int>(r.payload.size());
  if (*length >= n) {
    if (n > 0) std::memcpy(buffer, r.payload.data(), static_cast<size_t>(n));
    *length = n;
  } else if (*length > 0) {
    *length = -112;
  }
  return n + 8;
}

// Builds the 17 bytes of an announcement: the compression flag, then four little-endian numbers at
// offsets 1, 5, 9 and 13. `crc` belongs to the plain data, even when the bytes transferred are
// compressed.
Bytes announcement(bool compressed, uint32_t transferred, uint32_t plain, uint32_t crc,
                   uint32_t chunk) {
  Bytes a(17);
  a[0] = compressed ? 1 : 0;
  putU32le(&a[1], transferred);
  putU32le(&a[5], plain);
  putU32le(&a[9], crc);
  putU32le(&a[13], chunk);
  return a;
}

// Serves `body` in chunks for CMD_READ_DATA_NEW after announcing it.
struct Download {
  Bytes announce;
  Bytes body;
  int extra = 0;  // bytes added to the last chunk beyond the announced total
  // Commands other than CMD_READ_DATA_NEW get the announcement, so the one object plays both
  // stages of a download.
  Reply operator()(int command, const Bytes& data) const {
    if (command != CMD_READ_DATA_NEW) return Reply{CMD_PREPARE_DATA_NEW, announce};
    const uint32_t chunk = getU32le(&announce[13]);  // as announced
    const uint32_t offset = getU32le(data.data());
    // The chunk size includes the 4 offset bytes: 700 leaves 696 for data, so 3000 bytes take four
    // full chunks and one of 216. The inner min keeps the subtraction from wrapping when the
    // offset lies past the end.
    const size_t n = std::min<size_t>(chunk - 4, body.size() - std::min<size_t>(offset, body.size()));
    Reply r;
    r.payload.resize(4);
    putU32le(r.payload.data(), offset);
    r.payload.insert(r.payload.end(), body.begin() + offset, body.begin() + offset + n);
    if (offset + n == body.size()) r.payload.insert(r.payload.end(), static_cast<size_t>(extra), 0x5A);
    return r;
  }
};

class DornDownloadCheckTest : public ::testing::Test {
 protected:
  // The module is registered once for all tests in the suite, under the library name that SetUp
  // passes to COMMDORN_INIT. Entries not set here stay null.
  static void SetUpTestSuite() {
    ST_COMM_MODULE m{};
    m.protocol = "SCRIPT";
    m.library = "scriptcomm";
    m.INIT = scriptInit;
    m.CLOSE = scriptClose;
    m.NAME = scriptName;
    m.TERMINALREAD = scriptTerminalRead;
    m.SENDCMD = scriptSendCmd;
    m.READCMD = scriptReadCmd;
    ASSERT_EQ(installCommModule(&m), 0);
  }
  static void TearDownTestSuite() { uninstallCommModule("SCRIPT"); }
  void SetUp() override {
    gScript = Script{};
    // Calling an empty std::function throws, so there must be a default answer before
    // COMMDORN_INIT starts sending.
    gScript.respond = [](int, const Bytes&) { return Reply{}; };
    session = COMMDORN_INIT("scriptcomm", "script", 1, 0, 0, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    gScript.commands.clear();
  }
  void TearDown() override { COMMDORN_CLOSE(session); }

  // COMMDORN_READCMDDATA into a buffer of `capacity` bytes with a guard.
  int read(int capacity, unsigned short* cmd) {
    buffer.assign(static_cast<size_t>(capacity) + 32, 0xEE);
    *cmd = CMD_GET_BINARYDATA;
    length = capacity;
    return COMMDORN_READCMDDATA(session, cmd, buffer.data(), &length, 0, 100);
  }
  bool guardIntact(int capacity) const {
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
      if (buffer[i] != 0xEE) return false;
    return true;
  }
  // Freeing must be the last request, not merely one of them.
  bool freed() const { return !gScript.commands.empty() && gScript.commands.back() == CMD_FREE_DATA_NEW; }

  void* session = nullptr;
  Bytes buffer;
  int length = 0;
};

Bytes patterned(size_t n) {
  Bytes b(n);
  // Repeats every 16 bytes, so it compresses well, but shifts by one after each 997 bytes: index
  // 997 is '5' + 1, that is '6'.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("0123456789abcdef"[i % 16] + (i / 997));
  return b;
}

TEST_F(DornDownloadCheckTest, GoodPlainAndCompressedAnswers) {
  const Bytes body = patterned(3000);
  Bytes packed(lzoWorstCase(body.size()));
  size_t packedLen = 0;
  ASSERT_EQ(lzoCompress(body.data(), body.size(), packed.data(), packed.size(), &packedLen), kLzoOk);
  packed.resize(packedLen);
  // Computed once over the plain bytes and announced for both forms, so the compressed answer is
  // checked after expansion.
  const uint32_t crc = crc32(body.data(), body.size());
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    const Bytes& sent = compressed ? packed : body;
    gScript.respond = Download{announcement(compressed, static_cast<uint32_t>(sent.size()), 3000, crc, 700), sent};
    unsigned short cmd = 0;
    EXPECT_EQ(read(4096, &cmd), static_cast<int>(sent.size()));
    EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
    ASSERT_EQ(length, 3000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3000), body);
    EXPECT_TRUE(freed());
  }
}

TEST_F(DornDownloadCheckTest, WrongAnnouncedCrcGivesMinus9) {
  const Bytes body = patterned(2000);
  // Flipping one bit guarantees a different checksum while the lengths stay right, so nothing but
  // the checksum can fail.
  gScript.respond = Download{announcement(false, 2000, 2000, crc32(body.data(), 2000) ^ 1u, 512), body};
  unsigned short cmd = 0;
  EXPECT_EQ(read(4096, &cmd), ERR_CMD_DATA_CRC_ERROR);
  EXPECT_EQ(cmd, CMD_ACK_ERROR_NEW);
  EXPECT_TRUE(freed());
}

TEST_F(DornDownloadCheckTest, DamagedCompressedBlockGivesMinus4) {
  const Bytes body = patterned(3000);
  Bytes packed(lzoWorstCase(body.size()));
  size_t packedLen = 0;
  ASSERT_EQ(lzoCompress(body.data(), body.size(), packed.data(), packed.size(), &packedLen), kLzoOk);
  packed.resize(packedLen);
  const uint32_t crc = crc32(body.data(), body.size());
  // The announced CRC is that of the intact data, yet the result is the expansion error: expansion
  // has to fail before the checksum is compared. In the last two cases the block is intact, but
  // its 3000 bytes do not match the announced length.
  struct Case {
    const char* why;
    Bytes block;
    uint32_t plain;
  } cases[] = {
      {"garbage block", Bytes(600, 0xFF), 3000},
      {"cut block", Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)), 3000},
      {"announced length too large", packed, 3500},
      {"announced length too small", packed, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    gScript.respond =
        Download{announcement(true, static_cast<uint32_t>(c.block.size()), c.plain, crc, 512), c.block};
    unsigned short cmd = 0;
    EXPECT_EQ(read(4096, &cmd), ERR_DATA_COMPRESS_FAILED);
    EXPECT_EQ(length, 4096) << "the length is left as it was";
    EXPECT_TRUE(guardIntact(4096));
    EXPECT_TRUE(freed());
  }
}

TEST_F(DornDownloadCheckTest, MalformedAnnouncementsAndChunks) {
  const Bytes body = patterned(2000);
  const uint32_t crc = crc32(body.data(), body.size());
  struct Case {
    const char* why;
    std::function<Reply(int, const Bytes&)> respond;
    int expected;
  } cases[] = {
      {"announcement shorter than 17 bytes",
       [](int, const Bytes&) { return Reply{CMD_PREPARE_DATA_NEW, Bytes(12, 1)}; },
       ERR_DATA_READ_LENGTH_ERROR},
      {"chunk length without room for data",
       Download{announcement(false, 2000, 2000, crc, 4), body}, ERR_DATA_READ_LENGTH_ERROR},
      {"chunk carrying more than the announced total",
       Download{announcement(false, 2000, 2000, crc, 512), body, 8}, ERR_DATA_READ_LENGTH_ERROR},
      {"chunk refused with a non-negative code",
       [&](int command, const Bytes& data) {
         // A refusal whose code is not negative cannot serve as an error result, so the library
         // reports one of its own.
         if (command == CMD_READ_DATA_NEW) return Reply{CMD_ACK_UNAUTH_NEW, Bytes{5}};
         return Download{announcement(false, 2000, 2000, crc, 512), body}(command, data);
       },
       kDornErrChunkRefused},
      {"chunk reply without its offset",
       [&](int command, const Bytes& data) {
         // Two bytes are too few for the 4-byte offset that a chunk must start with.
         if (command == CMD_READ_DATA_NEW) return Reply{CMD_ACK_OK_NEW, Bytes{0, 0}};
         return Download{announcement(false, 2000, 2000, crc, 512), body}(command, data);
       },
       kDornErrChunkPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Keeps freed() from accepting the request left by the previous case.
    gScript.commands.clear();
    gScript.respond = c.respond;
    unsigned short cmd = 0;
    // The buffer has exactly the announced 2000 bytes, so surplus data would hit the guard. In the
    // case with 8 extra bytes the last chunk carries 476 + 8, still under the 508 allowed per
    // chunk; only the running total gives it away.
    EXPECT_EQ(read(2000, &cmd), c.expected);
    EXPECT_TRUE(guardIntact(2000));
    EXPECT_TRUE(freed());
  }
}

}  // namespace
}  // namespace ovx::test
