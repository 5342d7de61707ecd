// The contactless card: the card image as the terminal received it (user
// number by PIN width, descriptor, templates), the refusal reasons mapped
// to results, and descriptors whose lengths run past the template area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Card {
  char descriptor[12] = {};
  char templates[4096] = {};
  Bytes expectedTail;  // descriptor and the templates it names

  Card(std::initializer_list<std::pair<uint16_t, uint8_t>> entries) {
    int i = 0, at = 0;
    for (const auto& e : entries) {
      descriptor[3 * i] = static_cast<char>(e.first & 0xFF);
      descriptor[3 * i + 1] = static_cast<char>(e.first >> 8);
      descriptor[3 * i + 2] = static_cast<char>(e.second);
      at += e.first;
      ++i;
    }
    for (int k = 0; k < 4096; ++k) templates[k] = static_cast<char>(k * 5 + 1);
    expectedTail.assign(descriptor, descriptor + 12);
    expectedTail.insert(expectedTail.end(), templates, templates + std::min(at, 4096));
  }
};

TEST_F(ApiSimTest, CardImageByPinWidth) {
  struct Case {
    int width;
    Bytes user;
  };
  const Case cases[] = {{0, {0x39, 0x30}}, {5, {0x39, 0x30}}, {9, {0x39, 0x30, 0, 0}}};
  Card card({{300, 0}, {0, 1}, {512, 6}, {1, 9}});
  for (const Case& c : cases) {
    sim.setPinWidth(c.width == 0 ? 9 : c.width);
    void* h = connect(Net::Tcp);
    ASSERT_NE(h, nullptr);
    if (c.width != 0) {
      int w = 0;
      ASSERT_EQ(X_GetPINWidth(h, &w), 1);
    }
    ASSERT_EQ(X_MFWrite(h, 12345, card.descriptor, card.templates), 1) << c.width;
    Bytes expected = c.user;
    expected.insert(expected.end(), card.expectedTail.begin(), card.expectedTail.end());
    EXPECT_EQ(sim.card(), expected) << c.width;
    EXPECT_EQ(received(76).size(), 1u);
    EXPECT_TRUE(received(76)[0].data.empty());
    ASSERT_EQ(X_MFEmpty(h), 1);
    EXPECT_TRUE(sim.card().empty());
    sim.clearPackets();
    X_Close(h);
  }
}

TEST_F(ApiSimTest, CardRefusalsMapToResults) {
  struct Case {
    uint16_t reason;
    int result;
  };
  const Case cases[] = {{2, 0}, {1, -4}, {4, -5}, {3, -2}, {0, -2}};
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  Card card({{10, 0}});
  for (const Case& c : cases) {
    sim.refuseWithReason(76, c.reason);
    EXPECT_EQ(X_MFWrite(h, 1, card.descriptor, card.templates), c.result) << c.reason;
    sim.refuseWithReason(78, c.reason);
    EXPECT_EQ(X_MFEmpty(h), c.result) << c.reason;
  }
  EXPECT_TRUE(sim.card().empty());
}

TEST_F(ApiSimTest, CardLengthsPastTheTemplateAreaAreRefused) {
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  Card exact({{4000, 0}, {96, 1}});
  Card over({{4000, 0}, {97, 1}});
  Card wide({{0xFFFF, 0}, {0xFFFF, 1}, {0xFFFF, 2}, {0xFFFF, 3}});
  sim.clearPackets();
  EXPECT_EQ(X_MFWrite(h, 1, over.descriptor, over.templates), 4);
  EXPECT_EQ(X_MFWrite(h, 1, wide.descriptor, wide.templates), 4);
  EXPECT_EQ(X_MFWrite(h, 1, nullptr, over.templates), 4);
  EXPECT_TRUE(sim.packets().empty());
  EXPECT_EQ(X_MFWrite(h, 1, exact.descriptor, exact.templates), 1);
  EXPECT_EQ(sim.card().size(), 2u + 12u + 4096u);
}

}  // namespace
}  // namespace ovx::test
