# Installation: the public library with its SONAME links and its static
# archive, the headers, the vekg command with its bash completion, the manual
# pages, README, LICENSE and CHANGELOG, vekg.pc and vekg-static.pc for
# pkg-config and the CMake package vekg (targets vekg::vekg and
# vekg::vekg_static), all below the GNUInstallDirs directories.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VEKG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vekg)

install(TARGETS vekg EXPORT vekgTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/vekg.h
  ${PROJECT_SOURCE_DIR}/include/vekg_platform.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET vekg_cli)
  install(TARGETS vekg_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cli/vekg.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vekg)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/vekg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/libvekg.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES
  ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/docs/api.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, on the path its links name.
file(GLOB _vekg_doc_images ${PROJECT_SOURCE_DIR}/docs/images/*.png)
install(FILES ${_vekg_doc_images} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/images)

# The static archive of a shared build has an export set of its own, so that
# the two libraries never share a target name. A static library brings its
# dependencies to the consumer's link.
get_target_property(_vekg_type vekg TYPE)
if(_vekg_type STREQUAL "STATIC_LIBRARY")
  set(VEKG_FIND_DEPENDENCIES "find_dependency(PNG)\nfind_dependency(Threads)")
else()
  set(VEKG_FIND_DEPENDENCIES "")
endif()
if(TARGET vekg_static)
  install(TARGETS vekg_static EXPORT vekgStaticTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT vekgStaticTargets
    NAMESPACE vekg::
    FILE vekgStaticTargets.cmake
    DESTINATION ${VEKG_CMAKE_DIR})
endif()

install(EXPORT vekgTargets
  NAMESPACE vekg::
  FILE vekgTargets.cmake
  DESTINATION ${VEKG_CMAKE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vekgConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vekgConfig.cmake
  INSTALL_DESTINATION ${VEKG_CMAKE_DIR}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/vekgConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/vekgConfig.cmake
  ${PROJECT_BINARY_DIR}/vekgConfigVersion.cmake
  DESTINATION ${VEKG_CMAKE_DIR})

# vekg.pc: the directories relative to ${prefix}, so a staging tree can move
# it. The prefix itself is filled in at install time, which honours
# "cmake --install --prefix".
foreach(_dir LIBDIR INCLUDEDIR)
  set(_path ${CMAKE_INSTALL_${_dir}})
  if(IS_ABSOLUTE "${_path}")
    file(RELATIVE_PATH _relative "${CMAKE_INSTALL_PREFIX}" "${_path}")
    if(NOT _relative MATCHES "^\\.\\.")
      set(_path "${_relative}")
    endif()
  endif()
  if(IS_ABSOLUTE "${_path}")
    set(VEKG_PC_${_dir} "${_path}")
  else()
    set(VEKG_PC_${_dir} "\${prefix}/${_path}")
  endif()
endforeach()
# vekg-static.pc names the archive itself: "-lvekg" takes the shared library
# wherever both are installed, whatever "pkg-config --static" says.
set(VEKG_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
set(_vekg_pcs vekg)
if(TARGET vekg_static OR NOT BUILD_SHARED_LIBS)
  list(APPEND _vekg_pcs vekg-static)
endif()
foreach(_pc IN LISTS _vekg_pcs)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${_pc}.pc.in ${PROJECT_BINARY_DIR}/${_pc}.pc.in @ONLY)
  install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/${_pc}.pc.in\" \"${PROJECT_BINARY_DIR}/${_pc}.pc\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/${_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
