// Base64 image descriptions written as 8-bit grey bitmaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ovx/codec.h"
#include "ovx/dorn_data.h"
#include "support/log_capture.h"
#include "transport/wire_bytes.h"

namespace ovx {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test a directory of its own and a path inside it that does not exist yet, so a file
// found there was written by the call under test.
class DornBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/ovx-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/out.bmp";
  }
  void TearDown() override {
    // The file goes first because rmdir removes only empty directories. Where a test wrote
    // nothing, remove just fails and its result is ignored.
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  // A file that cannot be opened reads as empty, which is how the tests for refused input see that
  // nothing was written.
  Bytes file() const {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    // An int keeps EOF apart from the byte 0xFF, which a narrower type could confuse with it.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
  }
  std::string dir, path;
};

std::string base64(const Bytes& b) {
  // Four characters for each full group of three bytes, plus eight spare for a last partial group
  // and a terminator. Five bytes get 1 * 4 + 8 = 12 characters of room and need 8; the returned
  // length then trims the string.
  std::string out(b.size() / 3 * 4 + 8, '\0');
  out.resize(static_cast<size_t>(base64_encode(b.data(), static_cast<int>(b.size()), &out[0])));
  return out;
}

// The size is 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes and 8
// pixels: 14 + 40 + 1024 + 8 = 1086. The pixels therefore start at 1078.
TEST_F(DornBmpTest, FourByTwoImageMakesA1086ByteGreyBitmap) {
  const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
  const std::string desc = "Width:4 Height:2 Image:" + base64(pixels);
  ASSERT_EQ(DornSDKBase64WriteToBMP(desc.c_str(), path.c_str()), 1);
  const Bytes f = file();
  ASSERT_EQ(f.size(), 1086u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(getU32le(&f[2]), 1086u);
  EXPECT_EQ(getU32le(&f[6]), 0u);
  EXPECT_EQ(getU32le(&f[10]), 1078u);
  const uint8_t* info = &f[14];
  EXPECT_EQ(getU32le(info), 40u);
  EXPECT_EQ(getU32le(info + 4), 4u);
  EXPECT_EQ(getU32le(info + 8), 2u);
  EXPECT_EQ(getU16le(info + 12), 1u);
  EXPECT_EQ(getU16le(info + 14), 8u);
  // Compression, image size and the two resolution fields are all left at zero.
  for (int off : {16, 20, 24, 28}) EXPECT_EQ(getU32le(info + off), 0u) << off;
  EXPECT_EQ(getU32le(info + 32), 256u);
  EXPECT_EQ(getU32le(info + 36), 256u);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // The palette starts at 14 + 40 = 54. Entry i holds i as blue, green and red, so a pixel value
    // is its own grey level.
    const uint8_t* e = &f[54 + 4 * i];
    EXPECT_EQ(Bytes(e, e + 4), (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
  }
  EXPECT_EQ(Bytes(f.begin() + 1078, f.end()), pixels);
}

TEST_F(DornBmpTest, RowsArePaddedToFourBytesAndShortImagesWithZeros) {
  // Width 3: stride 4, so 4 x 3 bytes; only 5 bytes are given.
  const Bytes pixels{9, 8, 7, 6, 5};
  // Height may come before Width, a line break may follow "Image:", and the comma ends the image
  // data so that the next field is not decoded.
  const std::string desc = "Height:3 Width:3 Image:\r\n" + base64(pixels) + ",Other:1";
  ASSERT_EQ(DornSDKBase64WriteToBMP(desc.c_str(), path.c_str()), 1);
  const Bytes f = file();
  ASSERT_EQ(f.size(), 1078u + 12u);
  EXPECT_EQ(getU32le(&f[2]), 1090u);
  // The given bytes fill the pixel area in one run. The fourth byte, 6, lands in the padding
  // column of the first row, and zeros start only after the fifth.
  EXPECT_EQ(Bytes(f.begin() + 1078, f.end()), (Bytes{9, 8, 7, 6, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DornBmpTest, IncompleteDescriptionsWriteNothing) {
  // Besides missing, zero and non-numeric sizes, two rows test the range: 99999999999 does not fit
  // in 32 bits, and 65536 x 65536 is 2^32 pixels, which would wrap to 0 in 32-bit arithmetic.
  const char* cases[] = {
      "Height:2 Image:AAAA",         "Width:4 Image:AAAA",      "Width:0 Height:2 Image:AAAA",
      "Width:4 Height:x Image:AAAA", "Width:4 Height:2",        "",
      "Width:99999999999 Height:2 Image:", "Width:65536 Height:65536 Image:",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(DornSDKBase64WriteToBMP(c, path.c_str()), -201);
    EXPECT_TRUE(file().empty());
  }
  EXPECT_EQ(DornSDKBase64WriteToBMP(nullptr, path.c_str()), -201);
}

// The description is complete in both calls, so only the path can cause -15. The directory
// "missing" is never created, which makes the open fail.
TEST_F(DornBmpTest, UnwritablePathIsReported) {
  test::LogCapture log;
  const std::string bad = dir + "/missing/out.bmp";
  EXPECT_EQ(DornSDKBase64WriteToBMP("Width:1 Height:1 Image:AAAA", bad.c_str()), -15);
  EXPECT_TRUE(log.contains("cannot open " + bad));
  EXPECT_EQ(DornSDKBase64WriteToBMP("Width:1 Height:1 Image:AAAA", nullptr), -15);
}

}  // namespace
}  // namespace ovx
