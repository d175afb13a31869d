# What both mingw-w64 toolchain files share; each sets ZQ_MINGW (the target
# triplet) and CMAKE_SYSTEM_PROCESSOR, then includes this. Posix thread model,
# C and C++ run-times linked in, so the DLL and the programs need nothing
# beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZQ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQ_MINGW}-windres)
set(CMAKE_DLLTOOL ${ZQ_MINGW}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
