# cmake --install: public headers, the three libraries (versioned sonames
# on Linux), the tool and the simulators, a CMake package (find_package(ovx)
# gives ovx::ovx, ovx::dornSDK, ovx::blecipher) and one pkg-config file per
# library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_ovx_libs ovx dornSDK blecipher)
# Android packages shared libraries by their plain file name: no soname
# versions there.
if(NOT ANDROID)
  set_target_properties(${_ovx_libs} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
# Installed files keep the paths of outside libraries they were linked with
# from folders the loader does not search (Debian's host liblog lives in an
# android/ subfolder).
set_target_properties(${_ovx_libs} PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)
foreach(lib ${_ovx_libs})
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS ${_ovx_libs} EXPORT ovxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ovx DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The serial comm libraries the engines load by file name, from the folder
# the main library is in: no soname versions, their names are fixed.
set(_ovx_comm_libs dnrscomm dnserial serport backbin)
set_target_properties(${_ovx_comm_libs} PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS ${_ovx_comm_libs} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(_ovx_programs ovxctl ovx-panel-sim ovx-terminal-sim)
file(RELATIVE_PATH _bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(${_ovx_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}"
  INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS ${_ovx_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ovx)
install(EXPORT ovxTargets NAMESPACE ovx:: FILE ovxTargets.cmake DESTINATION ${_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ovxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/ovxConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/ovxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/ovxConfig.cmake
  ${PROJECT_BINARY_DIR}/package/ovxConfigVersion.cmake DESTINATION ${_cmake_dir})

# pkg-config files find the prefix from their own place, so the tree can
# be installed with any --prefix and moved afterwards.
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH _pc_to_prefix /${_pc_dir} /)
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
set(OVX_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
set(_ovx_desc_ovx "Attendance terminals and access-control panels: the whole library")
set(_ovx_desc_dornSDK "Access-control panels: the panel client with its Java natives")
set(_ovx_desc_blecipher "The BLE payload cipher")
foreach(lib ${_ovx_libs})
  set(OVX_PC_NAME ${lib})
  set(OVX_PC_DESCRIPTION "${_ovx_desc_${lib}}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ovx.pc.in ${PROJECT_BINARY_DIR}/package/${lib}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${lib}.pc DESTINATION ${_pc_dir})
endforeach()
