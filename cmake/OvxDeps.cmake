# Outside libraries, all from Debian packages (./ovx installs them).
find_package(Threads REQUIRED)

find_path(LZO2_INCLUDE_DIR lzo/lzo1x.h REQUIRED)
find_library(LZO2_LIBRARY NAMES lzo2 REQUIRED)
add_library(ovx_lzo2 INTERFACE)
target_include_directories(ovx_lzo2 INTERFACE ${LZO2_INCLUDE_DIR})
target_link_libraries(ovx_lzo2 INTERFACE ${LZO2_LIBRARY})

# Android log: the platform's on Android, Debian's host build of it elsewhere,
# else the logger falls back to standard error.
find_library(ANDROID_LOG_LIBRARY NAMES log
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH)
find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATHS /usr/include/android NO_DEFAULT_PATH)
add_library(ovx_android_log INTERFACE)
if(ANDROID_LOG_LIBRARY AND ANDROID_LOG_INCLUDE_DIR)
  target_include_directories(ovx_android_log INTERFACE ${ANDROID_LOG_INCLUDE_DIR})
  target_link_libraries(ovx_android_log INTERFACE ${ANDROID_LOG_LIBRARY})
  target_compile_definitions(ovx_android_log INTERFACE OVX_HAVE_ANDROID_LOG=1)
  message(STATUS "Android log: ${ANDROID_LOG_LIBRARY}")
else()
  message(STATUS "Android log: not found, logging to standard error")
endif()

# Debian has no default-java link unless default-jdk is installed: point
# FindJNI at the JDK that ./ovx installs when JAVA_HOME is not set.
if(NOT DEFINED ENV{JAVA_HOME})
  file(GLOB _jdks /usr/lib/jvm/java-17-openjdk-* /usr/lib/jvm/java-*-openjdk-*)
  if(_jdks)
    list(GET _jdks 0 _jdk)
    set(JAVA_HOME ${_jdk})
  endif()
endif()
find_package(JNI)
add_library(ovx_jni INTERFACE)
if(JNI_FOUND)
  target_include_directories(ovx_jni INTERFACE ${JNI_INCLUDE_DIRS})
endif()
