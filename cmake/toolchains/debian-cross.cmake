# Shared part of the 32-bit big-endian toolchains (mips.cmake, powerpc.cmake): Debian's cross
# compiler TRIPLET-g++, its C library in /usr/TRIPLET, and libpng, zlib and GoogleTest from a
# sysroot that tools/cross-sysroot.sh builds (default build/cross-sysroot-ARCH). ctest and the
# scripts run the programs under qemu-user (QEMU), so no binfmt registration is needed.
# Expects _vekg_arch, _vekg_triplet and _vekg_qemu to be set by the including file.
set(CMAKE_SYSTEM_NAME Linux)
# The device's kind: the library is built for size (VEKG_OPTIMIZE_SIZE).
set(VEKG_DEVICE_TOOLCHAIN ON)

set(CMAKE_C_COMPILER ${_vekg_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_vekg_triplet}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
vekg_cross_sysroot(VEKG_CROSS_SYSROOT ${_vekg_arch})

set(CMAKE_FIND_ROOT_PATH "${VEKG_CROSS_SYSROOT}" /usr/${_vekg_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${VEKG_CROSS_SYSROOT}/usr/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VEKG_CROSS_SYSROOT}")

# libpng16.so needs libz.so.1 from the sysroot when programs are linked.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${VEKG_CROSS_SYSROOT}/usr/lib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${VEKG_CROSS_SYSROOT}/usr/lib")

set(CMAKE_CROSSCOMPILING_EMULATOR
  ${_vekg_qemu} -L /usr/${_vekg_triplet} -E "LD_LIBRARY_PATH=${VEKG_CROSS_SYSROOT}/usr/lib")
