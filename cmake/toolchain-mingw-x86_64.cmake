# Cross build of the Windows DLL with mingw-w64 (Debian's g++-mingw-w64-x86_64-posix).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZQ_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
