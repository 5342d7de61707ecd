// Uploads against the simulated terminal: blocks sized from the reply
// buffer, empty and refused uploads, and the hash check before the
// caller's command.
#include <gtest/gtest.h>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx::test {
namespace {

// Stands for the caller's command in the tests that pair an upload with one. Its count at the
// terminal shows whether the engine let it through.
constexpr uint16_t kApplyUpload = 110;

class UploadTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    h = openInit(terminal, GetParam());
    ASSERT_NE(h, nullptr);
  }
  // Runs even when the open in SetUp failed; the handle is then still null, which the close
  // accepts. The terminal is a member and so outlives this call.
  void TearDown() override { XEMBPRO_CLOSE(h); }

  std::vector<size_t> blockLengths() {
    std::vector<size_t> out;
    for (const auto& p : terminal.received(CMD_DATA)) out.push_back(p.data.size());
    return out;
  }

  SimTerminal terminal;
  void* h = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Links, UploadTest, ::testing::Values(Link::Tcp, Link::Udp),
                         linkParamName);

TEST_P(UploadTest, DataArrivesWholeInBlocksOfTheReplyBufferLessEight) {
  const Bytes data = patternBytes(150000, 1, false);
  EXPECT_EQ(XEMBPRO_SENDDATA(h, data.data(), static_cast<int>(data.size()), 1000), 1);
  EXPECT_EQ(terminal->lastUpload(), data);
  // The reply buffers are 65536 bytes on TCP and 1032 on UDP, less eight each. 150000 bytes make 3
  // blocks on TCP, the last of 18944, and 147 on UDP, the last of 496.
  const size_t block = GetParam() == Link::Tcp ? 65528 : 1024;
  const auto lengths = blockLengths();
  ASSERT_EQ(lengths.size(), (data.size() + block - 1) / block);
  EXPECT_EQ(lengths.front(), block);
  EXPECT_EQ(lengths.back(), data.size() - (lengths.size() - 1) * block);
  const auto prepare = terminal.received(CMD_PREPARE_DATA);
  ASSERT_EQ(prepare.size(), 1u);
  EXPECT_EQ(prepare[0].data, (Bytes{0xF0, 0x49, 0x02, 0x00}));  // 150000 little-endian
}

TEST_P(UploadTest, SmallerReplyBufferGivesSmallerBlocks) {
  SetBuffLen(h, 512);
  const Bytes data = patternBytes(2000, 2, false);
  EXPECT_EQ(XEMBPRO_SENDDATA(h, data.data(), static_cast<int>(data.size()), 1000), 1);
  EXPECT_EQ(terminal->lastUpload(), data);
  // 512 - 8 = 504. Three full blocks carry 1512 bytes and leave 488 for the last.
  EXPECT_EQ(blockLengths(), (std::vector<size_t>{504, 504, 504, 488}));
}

TEST_P(UploadTest, EmptyUploadSucceedsEvenWhenRefused) {
  EXPECT_EQ(XEMBPRO_SENDDATA(h, nullptr, 0, 1000), 1);
  terminal->ackUnknown(CMD_PREPARE_DATA);
  // With no data to deliver, a refused announcement changes nothing for the caller. The same
  // refusal fails the upload of 10 bytes below, and no data block is sent in any of the three
  // calls.
  EXPECT_EQ(XEMBPRO_SENDDATA(h, nullptr, 0, 1000), 1);
  const Bytes data(10, 1);
  EXPECT_EQ(XEMBPRO_SENDDATA(h, data.data(), 10, 1000), 0);
  EXPECT_TRUE(terminal.received(CMD_DATA).empty());
}

TEST_P(UploadTest, RepeatedBlockAnswersCountAsDelivered) {
  // A repeat answer to a data block counts as received. The comparison with the stored upload
  // would catch a block that was appended twice.
  terminal->ackRepeat(CMD_DATA, 1);
  const Bytes data = patternBytes(3000, 3, false);
  EXPECT_EQ(XEMBPRO_SENDDATA(h, data.data(), static_cast<int>(data.size()), 1000), 1);
  EXPECT_EQ(terminal->lastUpload(), data);
}

TEST_P(UploadTest, CommandFollowsAMatchingHash) {
  const Bytes data = patternBytes(5000, 4, true);
  // Four bytes come first, then the file name from offset 4 with its closing zeros. The simulator
  // stores the upload under that name.
  unsigned char params[12] = {2, 0, 0, 0, 'f', 'w', '.', 'b', 'i', 'n', 0, 0};
  uint16_t code = kApplyUpload;
  XEMBPRO_SENDCMDDATA(h, &code, data.data(), static_cast<int>(data.size()), params,
                      sizeof(params), 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(CMD_QUERY_DATA_HASH), 1u);
  EXPECT_EQ(terminal.count(kApplyUpload), 1u);
  // The uploaded data is released once, after the command has used it.
  EXPECT_EQ(terminal.count(CMD_FREE_DATA), 1u);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(terminal->file("fw.bin", &stored));
  EXPECT_EQ(stored, data);
}

TEST_P(UploadTest, RefusedHashNeverSendsTheCommand) {
  // A wrong hash means the terminal may hold damaged data, so the engine stops after a single
  // question and the command is never sent.
  terminal->wrongHash(1);
  const Bytes data = patternBytes(5000, 5, true);
  unsigned char params[4] = {2, 0, 0, 0};
  uint16_t code = kApplyUpload;
  EXPECT_EQ(XEMBPRO_SENDCMDDATA(h, &code, data.data(), static_cast<int>(data.size()), params,
                                sizeof(params), 1000),
            0);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);  // not reported as done
  EXPECT_EQ(terminal.count(CMD_QUERY_DATA_HASH), 1u);
  EXPECT_EQ(terminal.count(kApplyUpload), 0u);
}

TEST_P(UploadTest, TerminalWithoutHashCheckGetsTheCommand) {
  // An unknown command is not a mismatch: this terminal merely cannot check, so the upload is used
  // without the comparison.
  terminal->ackUnknown(CMD_QUERY_DATA_HASH);
  const Bytes data = patternBytes(100, 6, false);
  unsigned char params[4] = {2, 0, 0, 0};
  uint16_t code = kApplyUpload;
  XEMBPRO_SENDCMDDATA(h, &code, data.data(), static_cast<int>(data.size()), params,
                      sizeof(params), 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(kApplyUpload), 1u);
}

}  // namespace
}  // namespace ovx::test

namespace ovx::test {
namespace {

TEST_P(UploadTest, RepeatedHashAnswerIsAskedAgain) {
  terminal->ackRepeat(CMD_QUERY_DATA_HASH, 1);
  const Bytes data = patternBytes(7955, 8, false);
  // Blocks of 512 bytes: 15 full ones and a last one of 275 make up the 7955 bytes.
  SetBuffLen(h, 520);
  unsigned char params[16] = {2, 0, 0, 0, 'u', 'p', '.', 'b', 'i', 'n'};
  uint16_t code = kApplyUpload;
  XEMBPRO_SENDCMDDATA(h, &code, data.data(), static_cast<int>(data.size()), params,
                      sizeof(params), 300);
  EXPECT_EQ(code, CMD_ACK_OK);
  // A repeat answer carries no hash to compare, so the question is asked a second time. For data
  // blocks the same answer is taken as success.
  EXPECT_EQ(terminal.count(CMD_QUERY_DATA_HASH), 2u);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(terminal->file("up.bin", &stored));
  EXPECT_EQ(stored, data);
}

}  // namespace
}  // namespace ovx::test
