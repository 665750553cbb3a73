# The library's source files, one list for every build of it (the library and
# the internal archive of CMakeLists.txt, the fuzzers' build in fuzz/). Set
# VEKG_SOURCE_ROOT to the source tree's root before including this file.
#   VEKG_SOURCES             the released library, the built-in allocator aside
#   VEKG_ALLOCATOR_SOURCES   the built-in allocator (option VEKG_BUILTIN_ALLOCATOR)
#   VEKG_TEST_SOURCES        test-only code, built into internal archives alone: the
#                            hooks that turn the test switches and reset the process
#                            state, the powerline graph's reference method (beside the
#                            code it checks)
#   VEKG_ALLOCATOR_TEST_SOURCES  the built-in allocator's bookkeeping hooks
file(GLOB VEKG_SOURCES CONFIGURE_DEPENDS
  ${VEKG_SOURCE_ROOT}/gc/*.cpp ${VEKG_SOURCE_ROOT}/util/*.cpp ${VEKG_SOURCE_ROOT}/encode/*.cpp
  ${VEKG_SOURCE_ROOT}/io/*.cpp ${VEKG_SOURCE_ROOT}/devices/*.cpp ${VEKG_SOURCE_ROOT}/gr/*.cpp
  ${VEKG_SOURCE_ROOT}/graphs/*.cpp)
list(REMOVE_ITEM VEKG_SOURCES ${VEKG_SOURCE_ROOT}/graphs/direct_dots.cpp)
set(VEKG_ALLOCATOR_SOURCES ${VEKG_SOURCE_ROOT}/platform/slab_alloc.cpp)
set(VEKG_TEST_SOURCES ${VEKG_SOURCE_ROOT}/platform/test_hooks.cpp
                      ${VEKG_SOURCE_ROOT}/graphs/direct_dots.cpp)
set(VEKG_ALLOCATOR_TEST_SOURCES ${VEKG_SOURCE_ROOT}/platform/slab_hooks.cpp)
