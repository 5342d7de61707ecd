// Mobile attendance against the terminal simulator: the command of each
// type and its request, text answers, two-part and one-part data-set
// answers, refusals, answers that do not fit or are shorter than their
// lengths, and unknown types.
#include <string>
#include <vector>

#include "api_fixture.h"
#include "support/log_capture.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Bytes twoParts(const std::string& a, const std::string& b) {
  Bytes out(8, 0);
  putU32le(out.data(), 0x5A5A5A5A);
  putU32le(out.data() + 4, static_cast<uint32_t>(a.size()));
  out.insert(out.end(), a.begin(), a.end());
  Bytes m(4);
  putU32le(m.data(), static_cast<uint32_t>(b.size()));
  out.insert(out.end(), m.begin(), m.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes onePart(const std::string& a) {
  Bytes out(4);
  putU32le(out.data(), static_cast<uint32_t>(a.size()));
  out.insert(out.end(), a.begin(), a.end());
  return out;
}

class MobileTest : public ApiNetTest {
 protected:
  int call(void* h, int type, const char* request, std::string* out, int capacity = 256) {
    std::vector<char> buffer(static_cast<size_t>(capacity) + 16, '#');
    int length = capacity;
    const int r = X_MobileAtt(h, type, request, buffer.data(), &length);
    out->assign(buffer.data(), static_cast<size_t>(std::max(length, 0)));
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], '#') << "written past the capacity at " << i;
    lastLength = length;
    return r;
  }
  int lastLength = -1;
};

TEST_P(MobileTest, EachTypeAndItsAnswerForm) {
  struct Case {
    int type;
    uint16_t command;
    Bytes answer;
    std::string output;
  };
  const Case cases[] = {
      {1, 3003, text("OK user=7"), "OK user=7"},
      {2, 3004, text(""), ""},
      {3, 3005, text("state=3"), "state=3"},
      {4, 3006, twoParts("AB", "CD"),
       std::string("AB\x0A\x09\x0D"
                   "CD",
                   7)},
      {5, 3007, twoParts("", "only second"),
       std::string("\x0A\x09\x0D"
                   "only second",
                   14)},
      {6, 3008, onePart(std::string("\0one\0part", 9)), std::string("\0one\0part", 9)},
  };
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    sim.setMobileAnswer(c.command, c.answer);
    sim.clearPackets();
    std::string out;
    EXPECT_EQ(call(h, c.type, "pin=7&t=1", &out), 1) << c.type;
    EXPECT_EQ(out, c.output) << c.type;
    EXPECT_EQ(lastLength, static_cast<int>(c.output.size())) << c.type;
    // Text exchanges go as the command; data sets through a prepared copy
    // (CMD_QUERY_DATA: 1, the command, the request with its zero).
    if (c.type <= 3) {
      ASSERT_EQ(received(c.command).size(), 1u) << c.type;
      EXPECT_EQ(received(c.command)[0].data, text("pin=7&t=1")) << c.type;
    } else {
      const auto q = received(1503);
      ASSERT_FALSE(q.empty()) << c.type;
      Bytes want = {1, static_cast<uint8_t>(c.command & 0xFF),
                    static_cast<uint8_t>(c.command >> 8)};
      const Bytes req = text("pin=7&t=1");
      want.insert(want.end(), req.begin(), req.end());
      EXPECT_EQ(q[0].data, want) << c.type;
    }
  }
}

TEST_P(MobileTest, RefusalsSizesAndTypes) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  std::string out;
  // No answer kept: the terminal refuses with CMD_ACK_ERROR.
  for (int type = 1; type <= 6; ++type) EXPECT_EQ(call(h, type, "x", &out), -2001) << type;
  sim.clearPackets();
  EXPECT_EQ(call(h, 7, "x", &out), -100);
  EXPECT_EQ(call(h, 0, "x", &out), -100);
  EXPECT_TRUE(sim.packets().empty());

  // Answers that do not fit the capacity.
  sim.setMobileAnswer(3003, text("12345"));
  EXPECT_EQ(call(h, 1, "x", &out, 5), -101);  // the zero needs room too
  EXPECT_EQ(lastLength, 0);
  EXPECT_EQ(call(h, 1, "x", &out, 6), 1);
  EXPECT_EQ(out, "12345");
  sim.setMobileAnswer(3006, twoParts("AB", "CD"));
  LogCapture log;
  EXPECT_EQ(call(h, 4, "x", &out, 6), -101);
  EXPECT_TRUE(
      log.contains("X_MobileAtt XEMBPRO_READDATA succ, but length no enough, buflen=6, "
                   "totalsize=7"));
  EXPECT_EQ(call(h, 4, "x", &out, 7), 1);
  sim.setMobileAnswer(3008, onePart("abcdef"));
  EXPECT_EQ(call(h, 6, "x", &out, 5), -101);
  EXPECT_EQ(call(h, 6, "x", &out, 6), 1);

  // Answers shorter than their lengths.
  Bytes cut = twoParts("AB", "CD");
  cut.pop_back();
  sim.setMobileAnswer(3007, cut);
  EXPECT_EQ(call(h, 5, "x", &out), -3);
  Bytes lying = twoParts("AB", "CD");
  putU32le(lying.data() + 4, 0xFFFFFFF0u);  // part 1 claims almost 4 GiB
  sim.setMobileAnswer(3006, lying);
  EXPECT_EQ(call(h, 4, "x", &out), -3);
  sim.setMobileAnswer(3008, {1, 2, 3});
  EXPECT_EQ(call(h, 6, "x", &out), -3);
  Bytes longer = onePart("abc");
  putU32le(longer.data(), 4);
  sim.setMobileAnswer(3008, longer);
  EXPECT_EQ(call(h, 6, "x", &out), -3);
}

TEST_P(MobileTest, NullHandleLogsAndRequestsAreBounded) {
  LogCapture log;
  char out[8];
  int length = sizeof(out);
  EXPECT_EQ(X_MobileAtt(nullptr, 1, "x", out, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(log.contains("X_MobileAtt not init"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  const std::string big(1024, 'r');  // with its zero one byte past the block
  std::string got;
  EXPECT_EQ(call(h, 1, big.c_str(), &got), 4);
  EXPECT_EQ(call(h, 1, nullptr, &got), 4);
  EXPECT_TRUE(sim.packets().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, MobileTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
