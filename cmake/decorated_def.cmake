# Turns the linker's list of exports, written with --kill-at ("Name = Name@12"),
# into a definition file whose __stdcall entries carry their decoration
# ("Name@12"), from which dlltool -k makes an import library that resolves
# callers' decorated references to the plain exported names.
file(STRINGS ${IN} lines)
set(out "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([ \t]*)([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)" "\\1\\3" line "${line}")
  string(APPEND out "${line}\n")
endforeach()
file(WRITE ${OUT} "${out}")
