# 32-bit x86 build with Debian's g++-i686-linux-gnu, for checking that the
# code is word-size clean (the Android x86 target is 32-bit). Libraries come
# from Debian's i386 multiarch packages (liblzo2-dev:i386,
# android-liblog-dev:i386 in /usr/lib/i386-linux-gnu); the programs run
# natively on an x86-64 kernel, so GoogleTest discovery and CTest need no
# emulator. The cross compiler is used rather than g++-multilib, which Debian
# does not let coexist with the ARM cross compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(OVX_I386_TRIPLE i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER ${OVX_I386_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${OVX_I386_TRIPLE}-g++)

# The Android x86 ABI's instruction set (SSSE3) with SSE floating point: the
# x87 unit's 80-bit intermediates would make results differ from the other
# targets.
set(CMAKE_C_FLAGS_INIT "-mssse3 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-mssse3 -mfpmath=sse")

# GCC 12 for i686 reports false array-bounds and stringop-overflow/overread
# errors in std::vector's range insert after a small initializer list (the
# test helpers' frame builders); the x86-64 builds keep these checks.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread")

# The x86-64 libraries must never be picked up by accident.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
  /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/android)
