# Settings of the attendance-terminal protocol shared by the terminal engine
# (src/standalone/engine) and the terminal simulator (sim/terminal).
#
# The communication key sent with the authentication command is made from
# the communication password, the session id and three fixed mask bytes.
# Client and terminal must agree on the masks; they are build settings, not
# literals in the code. Link `ovx_terminal_settings` to get them as the
# compile definitions OVX_TERMINAL_KEY_MASK1..3 (integer constants 0-255).
set(OVX_TERMINAL_KEY_MASK1 "0x4F" CACHE STRING "First mask byte of the terminal communication key (0-255)")
set(OVX_TERMINAL_KEY_MASK2 "0x4B" CACHE STRING "Second mask byte of the terminal communication key (0-255)")
set(OVX_TERMINAL_KEY_MASK3 "0x53" CACHE STRING "Third mask byte of the terminal communication key (0-255)")

foreach(_m OVX_TERMINAL_KEY_MASK1 OVX_TERMINAL_KEY_MASK2 OVX_TERMINAL_KEY_MASK3)
  math(EXPR _v "${${_m}}")
  if(_v LESS 0 OR _v GREATER 255)
    message(FATAL_ERROR "${_m} must be a byte value (0-255), got ${${_m}}")
  endif()
endforeach()

if(NOT TARGET ovx_terminal_settings)
  add_library(ovx_terminal_settings INTERFACE)
  target_compile_definitions(ovx_terminal_settings INTERFACE
    OVX_TERMINAL_KEY_MASK1=${OVX_TERMINAL_KEY_MASK1}
    OVX_TERMINAL_KEY_MASK2=${OVX_TERMINAL_KEY_MASK2}
    OVX_TERMINAL_KEY_MASK3=${OVX_TERMINAL_KEY_MASK3})
endif()
