# Includes run one way: src/app assembles the rooms and starts things, so no
# other folder of src/ may include one of its headers.
#   cmake -DSOURCE_DIR=<project> -P tests/layers.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.c)
set(faults "")
foreach(f ${sources})
  if(f MATCHES "^src/app/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND faults "${f}: ${line}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "headers of src/app included from outside it:\n${text}")
endif()
