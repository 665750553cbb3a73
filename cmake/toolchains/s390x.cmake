# Big-endian 64-bit build for IBM Z with Debian's g++-s390x-linux-gnu; ctest and the demo run the
# programs under qemu-user (qemu-s390x), so no binfmt registration is needed.
#   cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake
# Target libraries (libpng, zlib, GoogleTest) are taken from VEKG_S390X_SYSROOT (a directory into
# which the s390x .deb files were unpacked; tools/test-cross.sh makes one) and from the s390x
# multiarch directories where those packages are installed through dpkg.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
vekg_cross_sysroot(VEKG_S390X_SYSROOT s390x)

set(_vekg_libdirs
  "${VEKG_S390X_SYSROOT}/usr/lib/s390x-linux-gnu" "${VEKG_S390X_SYSROOT}/lib/s390x-linux-gnu"
  /usr/lib/s390x-linux-gnu /lib/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH "${VEKG_S390X_SYSROOT}" /usr/s390x-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libpng16.so needs libz.so.1 from the same directories when programs are linked.
set(_vekg_rpath_link "")
foreach(dir IN LISTS _vekg_libdirs)
  string(APPEND _vekg_rpath_link " -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_vekg_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_vekg_rpath_link}")

if(EXISTS "${VEKG_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig")
  set(_vekg_root "${VEKG_S390X_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
    "${_vekg_root}/usr/lib/s390x-linux-gnu/pkgconfig:${_vekg_root}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VEKG_S390X_SYSROOT}")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/s390x-linux-gnu/pkgconfig:/usr/share/pkgconfig")
endif()

# The C library comes from the cross toolchain (/usr/s390x-linux-gnu), the other shared libraries
# from the sysroot or the multiarch directories.
string(REPLACE ";" ":" _vekg_ld_path "${_vekg_libdirs}")
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-s390x -L /usr/s390x-linux-gnu -E "LD_LIBRARY_PATH=${_vekg_ld_path}")
