// Photos against the terminal simulator: count by selector, names in a
// time range (the request in the terminal's own time encoding), one photo
// by name with the caller's capacity respected, deletion by time range.
#include <string>
#include <vector>

#include "api_fixture.h"
#include "terminal_time.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::term::DateTime;

uint32_t at(int y, int mo, int d, int h, int mi, int s) {
  return sim::term::encodeDeviceTime(DateTime{y, mo, d, h, mi, s});
}

Bytes photoBytes(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31);
  return b;
}

class PhotosTest : public ApiNetTest {
 protected:
  void SetUp() override {
    ApiNetTest::SetUp();
    sim.addPhoto({"20240301080000-7.jpg", at(2024, 3, 1, 8, 0, 0), 1, photoBytes(3000, 1)});
    sim.addPhoto({"20240301170500-7.jpg", at(2024, 3, 1, 17, 5, 0), 1, photoBytes(25, 2)});
    sim.addPhoto({"20240302090000-9.jpg", at(2024, 3, 2, 9, 0, 0), 1, photoBytes(100, 3)});
    sim.addPhoto({"20240301120000-0.jpg", at(2024, 3, 1, 12, 0, 0), 0, photoBytes(40, 4)});
  }
};

TEST_P(PhotosTest, CountNamesAndDeletionByTimeRange) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  int count = -1;
  ASSERT_EQ(X_GetPhotoCount(h, 1, &count), 1);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(X_GetPhotoCount(h, 0, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(received(2013).back().data, (Bytes{0, 0, 0, 0}));

  std::vector<char> names(184320, 'Z');
  sim.clearPackets();
  ASSERT_EQ(X_GetPhotoNamesByTime(h, 2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59, 1, names.data()),
            1);
  EXPECT_EQ(std::string(names.data()), "20240301080000-7.jpg\t20240301170500-7.jpg\t");
  Bytes range(12);
  putU32le(range.data(), 1);
  putU32le(range.data() + 4, at(2024, 3, 1, 0, 0, 0));
  putU32le(range.data() + 8, at(2024, 3, 1, 23, 59, 59));
  ASSERT_EQ(received(2016).size(), 1u);
  EXPECT_EQ(received(2016)[0].data, range);

  sim.clearPackets();
  ASSERT_EQ(X_ClearPhotoByTime(h, 2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59, 1), 1);
  ASSERT_EQ(received(2015).size(), 1u);
  EXPECT_EQ(received(2015)[0].data, range);
  ASSERT_EQ(X_GetPhotoCount(h, 1, &count), 1);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(X_GetPhotoCount(h, 0, &count), 1);
  EXPECT_EQ(count, 1);  // another selector stays

  sim.ackError(2015, 4);
  EXPECT_EQ(X_ClearPhotoByTime(h, 2024, 1, 1, 0, 0, 0, 2025, 1, 1, 0, 0, 0, 0), -2);
  sim.ackError(2013, 4);
  EXPECT_EQ(X_GetPhotoCount(h, 1, &count), -2);
}

TEST_P(PhotosTest, OnePhotoByNameWithinTheCallersCapacity) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* name;
    int capacity;
    int result;
    size_t size;
  };
  const Case cases[] = {
      {"20240301080000-7.jpg", 4096, 1, 3000},
      {"20240301080000-7.jpg", 3000, 1, 3000},  // exactly the capacity
      {"20240301080000-7.jpg", 2999, -2, 0},    // one byte short: refused
      {"20240301170500-7.jpg", 25, 1, 25},
      {"no-such-photo.jpg", 4096, -2, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> photo(static_cast<size_t>(c.capacity) + 64, 0xEE);
    int size = c.capacity;
    sim.clearPackets();
    EXPECT_EQ(X_GetPhotoByName(h, c.name, photo.data(), &size), c.result) << c.name;
    const std::string sent = c.name;
    Bytes request(sent.begin(), sent.end());
    request.push_back(0);
    ASSERT_FALSE(received(2014).empty());
    EXPECT_EQ(received(2014)[0].data, request);
    if (c.result == 1) {
      EXPECT_EQ(size, static_cast<int>(c.size));
      Bytes want;
      for (const auto& p : sim.photos())
        if (p.name == c.name) want = p.data;
      EXPECT_TRUE(std::equal(want.begin(), want.end(), photo.begin())) << c.name;
    }
    for (size_t i = c.result == 1 ? c.size : 0; i < photo.size(); ++i)
      ASSERT_EQ(photo[i], 0xEE) << c.name << " byte " << i;
  }
  // A name far longer than any photo name: refused, nothing written.
  const std::string longName(70000, 'n');
  std::vector<uint8_t> canary(64, 0xEE);
  int room = 64;
  EXPECT_EQ(X_GetPhotoByName(h, longName.c_str(), canary.data(), &room), -2);
  EXPECT_EQ(canary, std::vector<uint8_t>(64, 0xEE));
  EXPECT_EQ(room, 64);
  int size = 10;
  uint8_t one[10];
  EXPECT_EQ(X_GetPhotoByName(h, "", one, &size), 4);
  EXPECT_EQ(X_GetPhotoByName(h, nullptr, one, &size), 4);
  size = 0;
  EXPECT_EQ(X_GetPhotoByName(h, "x", one, &size), 4);
}

TEST_P(PhotosTest, PhotosAndNameListsLargerThanTheirAreaAreRefused) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  sim.addPhoto({"big.jpg", at(2024, 4, 1, 0, 0, 0), 2, photoBytes(184321, 5)});
  std::vector<uint8_t> photo(300000, 0xEE);
  int size = static_cast<int>(photo.size());
  EXPECT_EQ(X_GetPhotoByName(h, "big.jpg", photo.data(), &size), -2);
  EXPECT_EQ(photo, std::vector<uint8_t>(300000, 0xEE));
  // Names of more than 184,320 bytes: refused, nothing past the area.
  for (int i = 0; i < 9000; ++i)
    sim.addPhoto(
        {"name-" + std::to_string(100000 + i) + "-padding.jpg", at(2024, 5, 1, 0, 0, 0), 3, {1}});
  std::vector<char> names(184320 + 64, 'Z');
  EXPECT_EQ(X_GetPhotoNamesByTime(h, 2024, 5, 1, 0, 0, 0, 2024, 5, 2, 0, 0, 0, 3, names.data()),
            -2);
  for (size_t i = 184320; i < names.size(); ++i) ASSERT_EQ(names[i], 'Z') << i;
  int count = 0;
  EXPECT_EQ(X_GetPhotoCount(h, 3, &count), 1);  // the link is still in step
  EXPECT_EQ(count, 9000);
}

INSTANTIATE_TEST_SUITE_P(Links, PhotosTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
