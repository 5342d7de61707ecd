# What each subsystem library may include: its own folder and the layers
# below it (folders under src/). The library compiles against an include
# root holding only these folders, so an upward include fails to build.
set(OVX_SEES_ovx_runtime runtime)
set(OVX_SEES_ovx_transport runtime transport)
set(OVX_SEES_ovx_dorn runtime transport dorn)
set(OVX_SEES_ovx_standalone_engine runtime transport standalone/engine)
set(OVX_SEES_ovx_standalone_api runtime transport standalone/engine standalone/api attendance template)
set(OVX_SEES_ovx_attendance runtime attendance)
set(OVX_SEES_ovx_template runtime template)
set(OVX_SEES_ovx_unified runtime transport dorn standalone/engine standalone/api attendance template unified)
set(OVX_SEES_ovx_dornsdk runtime transport dorn dornsdk)
set(OVX_SEES_ovx_blecipher_core blecipher)
set(OVX_SEES_ovx_serial_core runtime serial)

# ovx_include_root(NAME): the include root of library NAME, made of links to
# the folders it may see; sets OVX_INCLUDE_ROOT in the caller.
function(ovx_include_root name)
  if(NOT DEFINED OVX_SEES_${name})
    message(FATAL_ERROR "${name}: no OVX_SEES_${name} entry in cmake/OvxHelpers.cmake")
  endif()
  set(_root ${PROJECT_BINARY_DIR}/include-roots/${name})
  file(REMOVE_RECURSE ${_root})
  foreach(_folder ${OVX_SEES_${name}})
    get_filename_component(_parent ${_root}/${_folder} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${_folder} ${_root}/${_folder} SYMBOLIC)
  endforeach()
  set(OVX_INCLUDE_ROOT ${_root} PARENT_SCOPE)
endfunction()

# ovx_subsystem(NAME DEPS...): one static library from every .cpp/.c in the
# calling folder. Sources are globbed so a folder's owner never edits the
# top level to add a file. The library sees only its include root (above);
# programs outside src/ (tests, simulators, tools, benchmarks) that link it
# see the whole of src/.
function(ovx_subsystem name)
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(_outside $<$<NOT:$<BOOL:$<TARGET_PROPERTY:OVX_SUBSYSTEM>>>:${PROJECT_SOURCE_DIR}/src>)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    ovx_warnings(${name})
    set_target_properties(${name} PROPERTIES OVX_SUBSYSTEM TRUE)
    ovx_include_root(${name})
    target_include_directories(${name} PRIVATE ${OVX_INCLUDE_ROOT})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include)
    target_include_directories(${name} INTERFACE ${_outside})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/include ${_outside})
    set(_scope INTERFACE)
  endif()
  target_compile_definitions(${name} ${_scope} OVX_BUILDING=1)
  if(ARGN)
    target_link_libraries(${name} ${_scope} ${ARGN})
  endif()
endfunction()

# ovx_gtest_folder(PREFIX LIBS...): one test program per *_test.cpp in the
# calling folder, named PREFIX_<file>, each linked with the folder's
# *_fixture.cpp helpers and LIBS. Programs whose file name contains "search"
# use UDP port 65535 on the loopback broadcast address: their tests hold a
# CTest resource lock so they never overlap. Programs that start threads get
# the label "threads" (run again under ThreadSanitizer).
function(ovx_gtest_folder prefix)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  foreach(f ${_all})
    get_filename_component(_n ${f} NAME_WE)
    string(REGEX REPLACE "_test$" "" _n ${_n})
    set(_exe ${prefix}_${_n})
    file(READ ${f} _content)
    set(_threaded FALSE)
    if(_content MATCHES "std::thread|std::async|pthread_create|ovxCreate|Thread|Sim|sim/")
      set(_threaded TRUE)
    endif()
    add_executable(${_exe} ${f} ${_helpers})
    # The ThreadSanitizer build builds and runs only the programs that start
    # threads (the target stays defined for folders that configure it).
    if(OVX_TSAN AND NOT _threaded)
      set_target_properties(${_exe} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    ovx_warnings(${_exe})
    target_include_directories(${_exe} PRIVATE ${PROJECT_SOURCE_DIR}/src
      ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${_exe} PRIVATE
      OVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OVX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${_exe} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main Threads::Threads)
    set(_props TIMEOUT 120)
    # One label per program (discovered tests take no label lists).
    set(_label ${prefix})
    if(_n MATCHES "search")
      list(APPEND _props RESOURCE_LOCK udp65535)
    endif()
    if(_threaded)
      set(_label threads)
    endif()
    if(NOT OVX_TSAN OR _threaded)
      gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props} LABELS ${_label})
    endif()
  endforeach()
endfunction()
