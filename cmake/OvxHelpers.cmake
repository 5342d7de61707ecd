# ovx_subsystem(NAME DEPS...): one static library from every .cpp/.c in the
# calling folder. Sources are globbed so a folder's owner never edits the
# top level to add a file.
function(ovx_subsystem name)
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    ovx_warnings(${name})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${name} ${_scope}
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${name} ${_scope} OVX_BUILDING=1)
  if(ARGN)
    target_link_libraries(${name} ${_scope} ${ARGN})
  endif()
endfunction()

# ovx_gtest_folder(NAME LIBS...): one test program per test folder from every
# *_test.cpp in it. Files named *search*_test.cpp use UDP port 65535 on the
# loopback broadcast address; they go into a second program whose tests hold
# a CTest resource lock so they never overlap.
function(ovx_gtest_folder name)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(_search "")
  set(_plain "")
  foreach(f ${_all})
    get_filename_component(_n ${f} NAME)
    if(_n MATCHES "search")
      list(APPEND _search ${f})
    else()
      list(APPEND _plain ${f})
    endif()
  endforeach()
  foreach(kind plain search)
    if(kind STREQUAL "plain")
      set(_files ${_plain})
      set(_exe ${name})
    else()
      set(_files ${_search})
      set(_exe ${name}_search)
    endif()
    if(NOT _files)
      continue()
    endif()
    add_executable(${_exe} ${_files} ${_helpers})
    ovx_warnings(${_exe})
    target_include_directories(${_exe} PRIVATE ${PROJECT_SOURCE_DIR}/src
      ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${_exe} PRIVATE
      OVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OVX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${_exe} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main Threads::Threads)
    set(_props TIMEOUT 120)
    if(kind STREQUAL "search")
      list(APPEND _props RESOURCE_LOCK udp65535)
    endif()
    gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
  endforeach()
endfunction()
