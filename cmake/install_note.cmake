# Run by `cmake --install` after the files are in place (ZQ_INSTALL_LIBDIR set
# by the caller): what a prefix the system does not search needs, said; the
# loader's cache of /usr/local refreshed when the install may do it (root).
# A package build (DESTDIR set) is told nothing: the package's trigger runs
# ldconfig where it is installed.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(zq_lib "${CMAKE_INSTALL_PREFIX}/${ZQ_INSTALL_LIBDIR}")
set(zq_said "")
execute_process(COMMAND pkg-config --variable pc_path pkg-config OUTPUT_VARIABLE zq_pc_path
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(REPLACE ":" ";" zq_pc_dirs "${zq_pc_path}")
list(FIND zq_pc_dirs "${zq_lib}/pkgconfig" zq_pc_at)
if(zq_pc_at EQUAL -1)
  string(APPEND zq_said "  pkg-config finds it with: export PKG_CONFIG_PATH=${zq_lib}/pkgconfig\n")
endif()
if(zq_lib MATCHES "^/usr/local/lib")
  execute_process(COMMAND id -u OUTPUT_VARIABLE zq_uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(zq_uid STREQUAL "0" AND EXISTS /sbin/ldconfig)
    execute_process(COMMAND /sbin/ldconfig)
    message(STATUS "ZQ5082drive: ran ldconfig, the loader finds ${zq_lib}/libZQ5082drive.so.0")
  else()
    string(APPEND zq_said "  the loader finds it once its cache is renewed: sudo ldconfig\n")
  endif()
elseif(NOT zq_lib MATCHES "^/(usr/)?lib(64|/|$)")
  string(APPEND zq_said "  programs of yours find it at run time with -Wl,-rpath,${zq_lib} (or LD_LIBRARY_PATH=${zq_lib});\n"
                        "  zq5082 and zq5082-sim find it by themselves\n")
endif()
if(NOT zq_said STREQUAL "")
  message(STATUS "ZQ5082drive is installed in ${CMAKE_INSTALL_PREFIX}, where the system does not look by itself:\n"
                 "${zq_said}  (README.md, \"Install\")")
endif()
