// Image capture: the request by kind and asked width, the bare and headed
// answers, answers of unexpected size refused cleanly, and the BMP file
// with its headers, palette and padded rows.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes headed(uint32_t w, uint32_t h, size_t pixels) {
  Bytes b(12 + pixels, 0x11);
  putU32le(b.data(), 1);
  putU32le(b.data() + 4, w);
  putU32le(b.data() + 8, h);
  return b;
}

std::string tempPath(const char* name) {
  return ::testing::TempDir() + "/ovx_capture_" + name + ".bmp";
}

TEST_F(ApiSimTest, CaptureRequestsAndImages) {
  struct Case {
    const char* name;
    int full;
    int askWidth;
    int width, height;
    bool withHead;
    uint16_t command;
    Bytes parameters;
  };
  const Case cases[] = {
      {"full", 1, 0, 16, 8, true, 1012, {}},
      {"full width", 1, 33, 33, 5, true, 1012, {33, 0, 0, 0}},
      {"finger", 0, 0, 12, 12, true, 1009, {0xF4, 1, 0, 0}},
      {"finger width", 0, 7, 7, 3, true, 1009, {0xF4, 1, 0, 0, 7, 0, 0, 0}},
      {"bare", 1, 0, 640, 480, false, 1012, {}},
  };
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    sim.setCaptureImage(c.width, c.height, c.withHead);
    sim.clearPackets();
    int w = c.askWidth, ht = -1;
    std::vector<uint8_t> image(static_cast<size_t>(c.width * c.height) + 16, 0xEE);
    ASSERT_EQ(X_CaptureImage(h, c.full, &w, &ht, image.data(), nullptr), 1) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(ht, c.height) << c.name;
    const Bytes want = sim::TerminalSim::capturePattern(c.width, c.height);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), image.begin())) << c.name;
    for (size_t i = want.size(); i < image.size(); ++i) EXPECT_EQ(image[i], 0xEE) << c.name;
    const auto got = received(c.command);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].data, c.parameters) << c.name;
  }
}

TEST_F(ApiSimTest, CaptureAnswersOfUnexpectedSizeAreRefused) {
  struct Case {
    const char* name;
    Bytes answer;
  };
  const Case cases[] = {
      {"too few pixels", headed(10, 10, 50)},
      {"too many pixels", headed(10, 10, 101)},
      {"zero width", headed(0, 10, 0)},
      {"negative height", headed(4, 0xFFFFFFFF, 4)},
      {"sizes that wrap", headed(0x10000, 0x10000, 0)},
      {"shorter than its head", Bytes(7, 1)},
      {"bare but one byte short", Bytes(307199, 2)},
      {"larger than the capture area", Bytes(307221, 3)},
  };
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  const std::string path = tempPath("refused");
  for (const Case& c : cases) {
    std::remove(path.c_str());
    sim.setCaptureAnswer(c.answer);
    int w = 0, ht = 0;
    std::vector<uint8_t> image(16, 0xEE);
    EXPECT_EQ(X_CaptureImage(h, 1, &w, &ht, image.data(), path.c_str()), -2) << c.name;
    EXPECT_EQ(image, std::vector<uint8_t>(16, 0xEE)) << c.name;
    EXPECT_FALSE(std::ifstream(path).good()) << c.name;
  }
  sim.setCaptureImage(4, 2, true);  // the link is still in step
  int w = 0, ht = 0;
  EXPECT_EQ(X_CaptureImage(h, 1, &w, &ht, nullptr, nullptr), 1);
  EXPECT_EQ(w * ht, 8);
  EXPECT_EQ(X_CaptureImage(h, 1, nullptr, &ht, nullptr, nullptr), 4);
}

TEST_F(ApiSimTest, CaptureWritesTheBitmapFile) {
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  const int width = 15, height = 3, row = 16;
  sim.setCaptureImage(width, height, true);
  const std::string path = tempPath("bmp");
  int w = 0, ht = 0;
  ASSERT_EQ(X_CaptureImage(h, 1, &w, &ht, nullptr, path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 1078u + row * height);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(getU32le(&file[2]), 1078u + row * height);
  EXPECT_EQ(getU32le(&file[10]), 1078u);
  EXPECT_EQ(getU32le(&file[14]), 40u);
  EXPECT_EQ(getU32le(&file[18]), static_cast<uint32_t>(width));
  EXPECT_EQ(getU32le(&file[22]), static_cast<uint32_t>(height));
  EXPECT_EQ(getU16le(&file[26]), 1u);
  EXPECT_EQ(getU16le(&file[28]), 8u);
  EXPECT_EQ(getU32le(&file[30]), 0u);  // no compression
  EXPECT_EQ(getU32le(&file[34]), static_cast<uint32_t>(row * height));
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = &file[54 + 4 * i];
    ASSERT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0) << i;
  }
  const Bytes pixels = sim::TerminalSim::capturePattern(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(file[1078 + y * row + x], pixels[static_cast<size_t>(y * width + x)]);
    EXPECT_EQ(file[1078 + y * row + width], 0) << "padding of row " << y;
  }
  std::remove(path.c_str());
  // A file that cannot be opened: -2.
  EXPECT_EQ(X_CaptureImage(h, 1, &w, &ht, nullptr, "/nonexistent-dir/x.bmp"), -2);
}

}  // namespace
}  // namespace ovx::test
