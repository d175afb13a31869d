# `make install` and `make package`: the library with its soname, the public
# header, the simulator (and the command-line tool once built), the docs, a
# pkg-config file and a CMake package giving the imported target
# ZQ5082drive::ZQ5082drive.
include(CMakePackageConfigHelpers)

install(TARGETS ZQ5082drive EXPORT ZQ5082driveTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ZQ5082drive.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The programs find the library relative to where they are installed, so an
# install under any prefix runs without LD_LIBRARY_PATH.
file(RELATIVE_PATH ZQ_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
foreach(program zq5082-sim zq5082)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${ZQ_BIN_TO_LIB}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Their manual pages, made from their own --help (cmake/manpage.cmake); not
# in a sanitizer build, whose programs are not installed (and may report at exit).
set(ZQ_MAN_PAGES "")
if(ZQ_SANITIZE)
  set(ZQ_MAN_ENTRIES "")
else()
  set(ZQ_MAN_ENTRIES "zq5082:command line of the ZQ5082 signal generators" "zq5082-sim:simulated ZQ5082 signal generator")
endif()
foreach(entry IN LISTS ZQ_MAN_ENTRIES)
  string(FIND "${entry}" ":" colon)
  string(SUBSTRING "${entry}" 0 ${colon} program)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${entry}" ${colon} -1 summary)
  if(TARGET ${program})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} "-DSUMMARY=${summary}"
              -DVERSION=${PROJECT_VERSION} -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake VERBATIM)
    list(APPEND ZQ_MAN_PAGES ${page}.gz)
  endif()
endforeach()
if(ZQ_MAN_PAGES)
  add_custom_target(zq5082_man_pages ALL DEPENDS ${ZQ_MAN_PAGES})
  install(FILES ${ZQ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The panel's module, which zq5082 loads for `zq5082 panel` from LIBDIR/zq5082.
if(TARGET zq5082_panel)
  install(TARGETS zq5082_panel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zq5082)
endif()
# The shell's line editor (libedit), which zq5082 shell loads at a terminal.
if(TARGET zq5082_shell_editor)
  install(TARGETS zq5082_shell_editor LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zq5082)
endif()
# The Python package, where Debian's python3 looks for packages of the system.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zq5082 DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages
  PATTERN __pycache__ EXCLUDE)
# The docs under the package's name, where Debian keeps a package's docs.
set(ZQ_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zq5082drive)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ZQ_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${ZQ_DOCDIR} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
set(ZQ_PACKAGE_MAINTAINER "ZQ5082drive developers <zq5082drive@users.noreply.invalid>" CACHE STRING
  "The Maintainer of the Debian package and its changelog")
# The copyright note and the changelog a Debian package carries (gzip -9n:
# the best compression and no time stamp, as Debian wants).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${ZQ_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog RESULT_VARIABLE zq_gzip)
if(NOT zq_gzip EQUAL 0)
  message(FATAL_ERROR "gzip of the package's changelog failed: ${zq_gzip}")
endif()
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${ZQ_DOCDIR})

set(ZQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZQ5082drive)
install(EXPORT ZQ5082driveTargets NAMESPACE ZQ5082drive:: DESTINATION ${ZQ_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZQ5082driveConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZQ5082driveConfig.cmake INSTALL_DESTINATION ${ZQ_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZQ5082driveConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZQ5082driveConfig.cmake ${PROJECT_BINARY_DIR}/ZQ5082driveConfigVersion.cmake
  DESTINATION ${ZQ_CMAKE_DIR})

# The .pc file takes its directories relative to its own prefix, so the
# package can be relocated (installed under any PREFIX, or unpacked elsewhere).
file(RELATIVE_PATH ZQ_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zq5082drive.pc.in ${PROJECT_BINARY_DIR}/zq5082drive.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zq5082drive.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# After `make install` into a prefix the system's tools do not search, say
# what a program built against it needs (cmake/install_note.cmake).
install(CODE "set(ZQ_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")\ninclude(\"${PROJECT_SOURCE_DIR}/cmake/install_note.cmake\")")

# A Debian package of the same files, built by `make package` from a Release
# build, stripped. docs/platform.md ("The Debian package") explains the
# warnings lintian still gives.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zq5082drive)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Instrument driver of the ZQ5082 microwave signal generators")
set(CPACK_PACKAGE_DESCRIPTION "A shared library with a C interface that sets and queries frequency, power,
sweeps, list sweeps, modulation and status of ZQ5082 signal generators over
VISA, with its header, pkg-config file and CMake package, the zq5082 command
line, the zq5082-sim simulator and the Python package zq5082.")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Stated, not computed, so packaging needs nothing beyond CPack.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libedit2")
# zq5082 panel alone needs the HTTP server's library; zq5082 runs without it.
# The Python package needs an interpreter; the library does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
if(TARGET zq5082_panel)
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", libcpp-httplib0.11")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shlibs file names the one public library; the panel's module is a
# plug-in (no soname), so CPack's own shlibs scan is not used. A trigger runs
# ldconfig once dpkg has unpacked the library.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${PROJECT_BINARY_DIR}/debian/shlibs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
