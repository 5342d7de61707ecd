// File data against the simulated panel: the request bytes, files in one
// frame and in chunks both ways, and refusals.
#include <string>
#include <vector>

#include "dorn_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

using DornFileTest = DornHandleTest;

// Multiplying by 7 alone would repeat every 256 bytes. Adding i / 251 shifts the values slowly:
// byte 0 is 0 but byte 256 is 1792 + 1, stored as 1. Chunks that are swapped or written at the
// wrong offset therefore change the content.
Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

// The request is one length byte, the name, then the options with no separator between them; the
// length byte alone tells where the name ends.
TEST_F(DornFileTest, ReadSendsNameLengthNameAndOptions) {
  const Bytes content = pattern(300);
  sim.setFile("user.dat", content);
  std::vector<char> buf(1024);
  // Passes the buffer's capacity in and returns the number of bytes received, so it has to be set
  // again before the second read.
  int length = static_cast<int>(buf.size());
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf.data(), &length, "user.dat", ""), 300);
  // The length of "user.dat".
  Bytes expected{8};
  const std::string name = "user.dat";
  expected.insert(expected.end(), name.begin(), name.end());
  EXPECT_EQ(lastRequest(CMD_GET_BINARYDATA), expected);
  ASSERT_EQ(length, 300);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 300), content);

  length = static_cast<int>(buf.size());
  EXPECT_EQ(GetDeviceFileData(handle, buf.data(), &length, "user.dat", "x=1"), 300);
  expected.insert(expected.end(), {'x', '=', '1'});
  EXPECT_EQ(lastRequest(CMD_GET_BINARYDATA), expected);
}

TEST_F(DornFileTest, WriteSendsNameLengthNameAndData) {
  const Bytes content = pattern(100);
  EXPECT_EQ(DornSDKSetDeviceFileData(handle, "a.txt", reinterpret_cast<const char*>(content.data()),
                                     100), 0);
  const Bytes sent = lastRequest(CMD_SET_BINARYDATA);
  // One length byte, five for the name and 100 of content. The data needs no length of its own, as
  // it runs to the end of the request.
  ASSERT_EQ(sent.size(), 106u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{5, 'a', '.', 't', 'x', 't'}));
  EXPECT_EQ(Bytes(sent.begin() + 6, sent.end()), content);
  Bytes stored;
  ASSERT_TRUE(sim.file("a.txt", &stored));
  EXPECT_EQ(stored, content);
}

TEST_F(DornFileTest, LargeFilesRoundTripInChunks) {
  const Bytes content = pattern(200000);
  EXPECT_EQ(SetDeviceFileData(handle, "big.bin", reinterpret_cast<const char*>(content.data()),
                              static_cast<int>(content.size()), "ignored"), 0);
  // Shows that the file really went out in chunks and not in a single frame.
  EXPECT_FALSE(received(CMD_DATA_NEW).empty());
  std::vector<char> buf(content.size());
  int length = static_cast<int>(buf.size());
  // For a chunked read only the sign of the result is checked; the size is taken from length.
  EXPECT_GT(DornSDKGetDeviceFileData(handle, buf.data(), &length, "big.bin", ""), 0);
  ASSERT_EQ(length, static_cast<int>(content.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.end()), content);
  // One byte short: refused, nothing written past the buffer.
  std::vector<char> small(content.size() - 1 + 16, '#');
  length = static_cast<int>(content.size() - 1);
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, small.data(), &length, "big.bin", ""), -3);
  // The buffer has 16 bytes beyond the stated capacity, filled with '#', and a write past the
  // limit would change them.
  for (size_t i = content.size() - 1; i < small.size(); ++i) ASSERT_EQ(small[i], '#');
}

// Three codes separate the refusals: -6 for a bad handle, -3 for a buffer that is missing or too
// small, and -11 for a bad name or bad data.
TEST_F(DornFileTest, RefusalsBeforeAndFromThePanel) {
  char buf[300];
  int length = sizeof buf;
  int zero = 0;
  // Zeroed memory in place of a handle, so it carries no magic.
  int fake[8] = {};
  const std::string longName(256, 'n');
  EXPECT_EQ(DornSDKGetDeviceFileData(nullptr, buf, &length, "a", ""), -6);
  EXPECT_EQ(DornSDKGetDeviceFileData(fake, buf, &length, "a", ""), -6);
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, nullptr, &length, "a", ""), -3);
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf, &zero, "a", ""), -3);
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf, nullptr, "a", ""), -3);
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf, &length, longName.c_str(), ""), -11);
  // The capacity also limits the request: "abcd" with its length byte takes 5 bytes and does not
  // fit in 4.
  int four = 4;
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf, &four, "abcd", ""), -3) << "request too long";
  EXPECT_EQ(DornSDKSetDeviceFileData(nullptr, "a", "x", 1), -6);
  EXPECT_EQ(DornSDKSetDeviceFileData(fake, "a", "x", 1), -6);
  EXPECT_EQ(DornSDKSetDeviceFileData(handle, longName.c_str(), "x", 1), -11);
  EXPECT_EQ(DornSDKSetDeviceFileData(handle, "a", nullptr, 1), -11);
  EXPECT_EQ(DornSDKSetDeviceFileData(handle, "a", "x", -1), -11);
  // Everything up to here must be refused locally, before anything is sent.
  EXPECT_TRUE(sim.frames().empty());
  // A file name of 255 bytes is the longest; the panel has no such file.
  EXPECT_EQ(DornSDKGetDeviceFileData(handle, buf, &length, longName.substr(1).c_str(), ""), -17);
  // The name length travels in one byte, so 255 is the largest value it can hold and must arrive
  // unchanged.
  EXPECT_EQ(lastRequest(CMD_GET_BINARYDATA).at(0), 255);
}

}  // namespace
}  // namespace ovx::test
