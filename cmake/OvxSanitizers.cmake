if(OVX_SANITIZE AND OVX_TSAN)
  message(FATAL_ERROR "OVX_SANITIZE and OVX_TSAN exclude each other")
endif()
# Sanitizer builds find faults, they do not ship: -O1 (the level the
# sanitizers are made for) and line tables only (all their reports need)
# halve the compile time of -O2 -g. Given after the build type's flags, so
# they win.
if(OVX_SANITIZE OR OVX_TSAN)
  add_compile_options(-O1 -g1)
elseif(OVX_FUZZ)
  add_compile_options(-g1)
endif()
if(OVX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()
if(OVX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # GCC 12 reports false array-bounds errors on std::vector inserts once TSan
  # instrumentation is inlined; the ASan and release builds keep the check.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  add_link_options(-fsanitize=thread)
endif()
if(OVX_FUZZ)
  # Every library carries coverage and sanitizer instrumentation; the fuzz
  # targets themselves add -fsanitize=fuzzer for libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
