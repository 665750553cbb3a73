# 32-bit big-endian MIPS (o32, Debian's default mips32r2) with Debian's g++-mips-linux-gnu;
# ctest and the demo run under qemu-mips.
#   sh tools/cross-sysroot.sh mips mips-linux-gnu      (libpng, zlib, GoogleTest)
#   cmake -S . -B build/mips -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips.cmake
# VEKG_CROSS_SYSROOT names another sysroot holding libpng and zlib (headers and libraries).
# Debian's compiler emits FPU instructions, which the Linux kernel emulates on a core without
# FPU; a soft-float C library needs the device SDK's own compiler (and -msoft-float). On the
# device the platform library provides slab_dmalloc and friends: add
# -DVEKG_BUILTIN_ALLOCATOR=OFF and link the program with that library.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(_vekg_arch mips)
set(_vekg_triplet mips-linux-gnu)
set(_vekg_qemu qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
