# Fails if the shared library exports a VISA name, an internal zqVi* or engine
# name, or any C++ symbol; and if the pop-up handler setter is missing.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[ \t](vi[A-Z][A-Za-z]*|zqVi[A-Za-z]*|_Z[^\n]*|MessagePopup|Delay|GetUILErrorString|GetFmtIOErrorString|GetGeneralErrorString|GetCtrlAttribute|GetMenuBarAttribute|QuitUserInterface)\n" leaked "${symbols}\n")
if(leaked)
  message(FATAL_ERROR "internal names exported:${leaked}")
endif()
if(NOT symbols MATCHES "[ \t]SetMessagePopupHandler\n")
  message(FATAL_ERROR "SetMessagePopupHandler is not exported")
endif()
message(STATUS "exports clean")
