# 32-bit big-endian PowerPC with Debian's g++-powerpc-linux-gnu; ctest and the demo run under
# qemu-ppc.
#   sh tools/cross-sysroot.sh powerpc powerpc-linux-gnu      (libpng, zlib, GoogleTest)
#   cmake -S . -B build/powerpc -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc.cmake
# VEKG_CROSS_SYSROOT names another sysroot holding libpng and zlib (headers and libraries).
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(_vekg_arch powerpc)
set(_vekg_triplet powerpc-linux-gnu)
set(_vekg_qemu qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
