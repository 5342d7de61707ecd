// What sets the two main libraries apart. Both are built from the same
// sources; each shared library links exactly one definition of kLibProfile
// (lib/profile_ovx.cpp or lib/profile_dornsdk.cpp), so the differences are
// chosen at link time in one place instead of by scattered #ifdefs.
#pragma once

namespace ovx {

struct LibProfile {
  const char* libraryName;  // "libovx" or "libdornSDK", for logs
};

extern const LibProfile kLibProfile;

}  // namespace ovx
