// The piece-by-piece read of the large template set against the simulated
// terminal: whole sets, damaged pieces read again, sets too large for the
// caller, and terminals without the set.
#include <gtest/gtest.h>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"

namespace ovx::test {
namespace {

class LargeSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t pin = 1; pin <= 6; ++pin)
      terminal->addTemplate({pin, 0, 1, patternBytes(500 + pin, pin, false)});
    h = openInit(terminal, Link::Tcp);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { XEMBPRO_CLOSE(h); }

  int read(Bytes* out, int capacity, uint16_t* code) {
    out->assign(static_cast<size_t>(capacity) + 16, 0xEE);
    *code = CMD_LARGE_TEMPLATE_BEGIN;
    return READDATA_PICE_BY_PICE(static_cast<_HandleHeader*>(h), code, out->data(), capacity,
                                 1000);
  }
  // The set as the terminal holds it, read whole by one piece-free path.
  size_t setSize() {
    Bytes out;
    uint16_t code = 0;
    return static_cast<size_t>(std::max(0, read(&out, 1 << 20, &code)));
  }

  SimTerminal terminal;
  void* h = nullptr;
};

TEST_F(LargeSetTest, SetArrivesInPiecesOf200Bytes) {
  Bytes out;
  uint16_t code = 0;
  const int n = read(&out, 1 << 20, &code);
  ASSERT_GT(n, 3000);
  EXPECT_EQ(code, CMD_ACK_OK);
  const auto pieces = terminal.received(CMD_LARGE_TEMPLATE_READ);
  EXPECT_EQ(pieces.size(), static_cast<size_t>((n + 199) / 200));
  EXPECT_EQ(terminal.count(CMD_LARGE_TEMPLATE_END), 1u);
  // The same bytes again, with a damaged piece on the way.
  terminal->damageBlock(0, 1);
  Bytes again;
  EXPECT_EQ(read(&again, 1 << 20, &code), n);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, again.begin()));
}

TEST_F(LargeSetTest, PieceThatKeepsFailingEndsTheRead) {
  terminal->damageBlock(0, 1000);
  Bytes out;
  uint16_t code = 0;
  EXPECT_EQ(read(&out, 1 << 20, &code), -1);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_EQ(terminal.count(CMD_LARGE_TEMPLATE_READ), 3u);
  EXPECT_EQ(terminal.count(CMD_LARGE_TEMPLATE_END), 1u);
}

TEST_F(LargeSetTest, SetLargerThanTheBufferIsRefused) {
  const size_t size = setSize();
  ASSERT_GT(size, 100u);
  terminal.sim().clearPackets();
  Bytes out;
  uint16_t code = 0;
  EXPECT_EQ(read(&out, static_cast<int>(size) - 1, &code), -1);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_EQ(terminal.count(CMD_LARGE_TEMPLATE_READ), 0u);
  for (size_t i = size - 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
}

TEST_F(LargeSetTest, TerminalWithoutTheSetGivesNothing) {
  terminal->setLargeTemplates(false);
  Bytes out;
  uint16_t code = 0;
  EXPECT_EQ(read(&out, 1 << 20, &code), 0);
  EXPECT_EQ(code, CMD_ACK_ERROR);  // the refusal is passed on
  EXPECT_EQ(terminal.count(CMD_LARGE_TEMPLATE_READ), 0u);
}

}  // namespace
}  // namespace ovx::test
