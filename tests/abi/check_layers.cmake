# Layers call only downward: the rows include nothing of any layer, error and
# platform nothing of the layers above them, scpi nothing of drv or common.
set(rules
  "rows|error/|platform/|scpi/|drv/|common/"
  "error|scpi/|drv/|common/"
  "platform|scpi/|drv/|common/"
  "scpi|drv/|common/")
set(broken "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(SUBLIST parts 1 -1 above)
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      foreach(prefix IN LISTS above)
        if(line MATCHES "^#include \"${prefix}")
          list(APPEND broken "${source}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(broken)
  string(REPLACE ";" "\n" broken "${broken}")
  message(FATAL_ERROR "an include reaches a layer above:\n${broken}")
endif()
message(STATUS "layers include only downward")
