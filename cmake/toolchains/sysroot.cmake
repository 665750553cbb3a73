# vekg_cross_sysroot(VAR ARCH): the sysroot of a cross toolchain in VAR, from the cache, else the
# environment variable of the same name, else build/cross-sysroot-ARCH (tools/cross-sysroot.sh and
# tools/test-cross.sh make it there), as an absolute path. try_compile projects read the toolchain
# file again and need the same value, so VAR is passed on to them.
macro(vekg_cross_sysroot var arch)
  if(NOT DEFINED ${var})
    if(DEFINED ENV{${var}})
      set(${var} "$ENV{${var}}")
    else()
      set(${var} "${CMAKE_CURRENT_LIST_DIR}/../../build/cross-sysroot-${arch}")
    endif()
  endif()
  get_filename_component(${var} "${${var}}" ABSOLUTE)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${var})
endmacro()
