# 32-bit ARM (hard-float) cross build with Debian's g++-arm-linux-gnueabihf;
# programs built for the target run under qemu-arm (Debian qemu-user), so
# GoogleTest discovery and CTest work unchanged.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(OVX_ARM_TRIPLE arm-linux-gnueabihf)
set(OVX_ARM_SYSROOT /usr/${OVX_ARM_TRIPLE})

set(CMAKE_C_COMPILER ${OVX_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${OVX_ARM_TRIPLE}-g++)

# Libraries and headers of the target only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${OVX_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(OVX_QEMU_ARM qemu-arm)
if(OVX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OVX_QEMU_ARM} -L ${OVX_ARM_SYSROOT})
endif()
