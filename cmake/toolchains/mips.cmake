# Template for the device: 32-bit big-endian MIPS (o32) with Debian's g++-mips-linux-gnu.
# Not used by the project's own scripts. Point VEKG_MIPS_SYSROOT at the device's sysroot, which
# must hold its C library, libpng (1.5 or later) and zlib, headers and libraries:
#   cmake -S . -B build/mips -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips.cmake \
#         -DVEKG_MIPS_SYSROOT=/path/to/device/sysroot -DBUILD_TESTING=OFF
# On the device the platform library provides slab_dmalloc and friends: add
# -DVEKG_BUILTIN_ALLOCATOR=OFF and link the program with that library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)

if(NOT DEFINED VEKG_MIPS_SYSROOT AND DEFINED ENV{VEKG_MIPS_SYSROOT})
  set(VEKG_MIPS_SYSROOT "$ENV{VEKG_MIPS_SYSROOT}")
endif()
if(NOT VEKG_MIPS_SYSROOT)
  message(FATAL_ERROR "Set VEKG_MIPS_SYSROOT to the device's sysroot (libc, libpng, zlib).")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKG_MIPS_SYSROOT)
set(CMAKE_SYSROOT "${VEKG_MIPS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${VEKG_MIPS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
  "${VEKG_MIPS_SYSROOT}/usr/lib/pkgconfig:${VEKG_MIPS_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VEKG_MIPS_SYSROOT}")

# The processor of the device; Debian's default is mips32r2. Its compiler emits FPU instructions,
# which the Linux kernel emulates on a core without FPU; a soft-float C library needs the device
# SDK's own compiler (and -msoft-float) instead.
# set(CMAKE_C_FLAGS_INIT "-march=mips32r2")
# set(CMAKE_CXX_FLAGS_INIT "-march=mips32r2")

# To run programs of this build on the host (e.g. tests), with qemu-user installed:
# set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips -L "${VEKG_MIPS_SYSROOT}")
