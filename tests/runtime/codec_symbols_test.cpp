// zlib also exports crc32, with another signature. With zlib loaded first and
// global, both shipped libraries must still hand out and use their own.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>

namespace {

using Crc32Fn = unsigned int (*)(const void*, int);
using Crc16Fn = unsigned short (*)(const void*, int);
using ZlibCrc32Fn = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);

// Zlib is loaded before the library named by the parameter, because the load order decides which
// crc32 is already visible when the library's own references are bound.
class ZlibFirst : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // RTLD_GLOBAL adds zlib's crc32 to the scope searched for libraries loaded later, which is
    // what sets up the name clash.
    zlib_ = dlopen("libz.so.1", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(zlib_, nullptr) << dlerror();
    const std::string path = std::string(OVX_BINARY_DIR) + "/lib/" + GetParam();
    lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << path << ": " << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when a handle may still be null.
    if (lib_ != nullptr) dlclose(lib_);
    if (zlib_ != nullptr) dlclose(zlib_);
  }
  void* zlib_ = nullptr;
  void* lib_ = nullptr;
};

TEST_P(ZlibFirst, Crc32IsOursNotZlibs) {
  auto zcrc = reinterpret_cast<ZlibCrc32Fn>(dlsym(zlib_, "crc32"));
  auto ours = reinterpret_cast<Crc32Fn>(dlsym(lib_, "crc32"));
  auto crc16 = reinterpret_cast<Crc16Fn>(dlsym(lib_, "crc16"));
  ASSERT_NE(zcrc, nullptr);
  ASSERT_NE(ours, nullptr) << GetParam() << " does not export crc32";
  ASSERT_NE(crc16, nullptr);
  // dlsym on a handle also searches that library's dependencies, so a non-null result alone would
  // not show whose function was found.
  EXPECT_NE(reinterpret_cast<void*>(ours), reinterpret_cast<void*>(zcrc));
  const char digits[] = "123456789";
  // The length 9 leaves out the string's terminator, which would change the checksum.
  EXPECT_EQ(ours(digits, 9), 0xCBF43926u);
  EXPECT_EQ(ours(digits, 0), 0u);
  EXPECT_EQ(crc16(digits, 9), 0xBB3D);
  // zlib's own still works beside ours.
  EXPECT_EQ(zcrc(0, reinterpret_cast<const unsigned char*>(digits), 9), 0xCBF43926ul);
}

INSTANTIATE_TEST_SUITE_P(SharedLibraries, ZlibFirst, ::testing::Values("libovx.so", "libdornSDK.so"));

}  // namespace
