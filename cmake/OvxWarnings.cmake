# Warnings on for our own targets; -Werror in CI.
set(OVX_WARNING_FLAGS -Wall -Wextra -Wshadow)
if(OVX_WERROR)
  list(APPEND OVX_WARNING_FLAGS -Werror)
endif()

function(ovx_warnings target)
  target_compile_options(${target} PRIVATE ${OVX_WARNING_FLAGS})
endfunction()
