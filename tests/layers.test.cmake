# The floor check's own test: made-up trees under the build folder, each with
# includes that break its floors, and exactly what the check must say of them.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<a folder it may fill> -P tests/layers.test.cmake

function(put tree path text)
  file(WRITE "${WORK_DIR}/${tree}/src/${path}" "${text}")
endfunction()

# Runs the check over a tree with the table given (FLOORS empty: the real
# one) and compares the faults it prints with `expected`, one a line.
function(expect_faults tree floors allowed expected)
  # Written out twice: a list held in a variable would come apart at its
  # semicolons on the way to the command line.
  if(floors STREQUAL "")
    execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${WORK_DIR}/${tree}" "-DUPWARD_ALLOWED=${allowed}" -P
                            "${SOURCE_DIR}/tests/layers.cmake" RESULT_VARIABLE rc ERROR_VARIABLE err)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${WORK_DIR}/${tree}" "-DUPWARD_ALLOWED=${allowed}"
                            "-DFLOORS=${floors}" -P "${SOURCE_DIR}/tests/layers.cmake" RESULT_VARIABLE rc
                    ERROR_VARIABLE err)
  endif()
  string(FIND "${err}" "CMake Error" cut)
  if(rc EQUAL 0 OR cut LESS 0)
    message(FATAL_ERROR "${tree}: the check passed (${rc}) where it should fail:\n${err}")
  endif()
  string(SUBSTRING "${err}" 0 ${cut} said)
  string(STRIP "${said}" said)
  list(JOIN expected "\n" want)
  if(NOT said STREQUAL want)
    message(NOTICE "The check said:\n${said}\nwhere it should say:\n${want}")
    message(FATAL_ERROR "${tree}: the check's faults differ")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

# Every folder of the real table, an include that runs up from each of a few of
# them, one between folders of one floor, and the forms an include can take.
put(real app/run.h "// The start.\n")
put(real app/main.cpp "#include \"app/run.h\"\n#include \"speech/a.h\"\n#include <gtk/gtk.h>\n")
put(real enhance/e.h "#include \"media/m.h\"\n")
put(real export/x.h "// Frames out; a [bracket and a; semicolon\n  #  include <app/run.h>\n")
put(real language/l.cpp "#include \"language/l.h\"\n#include \"export/x.h\"\n#include \"speech/a.h\"\n")
put(real speech/a.h "#include \"workspace/w.h\"\n")
put(real workspace/w.h "#include \"speech/a.h\"\n")
put(real media/m.h "// The media.\n")
# The same include twice: each is named at its own line.
put(real media/m.cpp "// The probe.\n\n#include \"speech/a.h\"\n#include \"media/m.h\"\n#include \"speech/a.h\"\n")
put(real platform/gui/g.h "")
put(real platform/gui/g.cpp "#include \"g.h\"\n#include \"ipc/i.h\"\n")
# A path beside the file counts for the folder it reaches.
put(real platform/p.cpp "#include \"../common/c.h\"\n#include \"../media/m.h\"\n")
put(real ipc/i.h "#include \"common/c.h\"\n")
put(real common/c.h "// #include \"app/run.h\" went with the old start-up\n")
put(real stray/s.cpp "#include \"media/m.h\"\n")
put(real top.cpp "#include \"app/run.h\"\n")
expect_faults(
  real "" "src/workspace/w.h -> speech/a.h: the one name both need;src/common/c.h -> app/run.h: the old start-up"
  "UPWARD_ALLOWED: src/common/c.h -> app/run.h is used no more;\
src/export/x.h:2: #  include <app/run.h>: export/ (floor 6) reaches up to app/ (floor 7);\
src/language/l.cpp:2: #include \"export/x.h\": language/ and export/ share floor 6;\
src/media/m.cpp:3: #include \"speech/a.h\": media/ (floor 3) reaches up to speech/ (floor 5);\
src/media/m.cpp:5: #include \"speech/a.h\": media/ (floor 3) reaches up to speech/ (floor 5);\
src/platform/p.cpp:2: #include \"../media/m.h\": platform/ (floor 2) reaches up to media/ (floor 3);\
src/stray/s.cpp: its folder stands on no floor;\
src/top.cpp: its folder stands on no floor")

# A nested folder on a floor of its own, and the faults of the tables.
put(nested app/a.h "")
put(nested app/a.cpp "#include \"platform/gui/w.h\"\n")
put(nested platform/gui/w.h "#include \"ipc/r.h\"\n#include \"platform/fs.h\"\n")
put(nested platform/fs.h "#include \"platform/gui/w.h\"\n")
put(nested ipc/r.h "#include \"platform/fs.h\"\n#include \"app/a.h\"\n")
expect_faults(
  nested "app;platform/gui;ipc;platform;gone;gone"
  "src/ipc/r.h -> app/a.h: shared;src/ipc/r.h -> platform/fs.h: not up at all;src/platform/fs.h, no arrow"
  "FLOORS: gone/ is no folder of src;\
FLOORS: gone/ stands on two floors;\
UPWARD_ALLOWED holds 3 includes, and at most two may run up;\
UPWARD_ALLOWED: `src/platform/fs.h, no arrow` is not \"src/<file> -> <included path>: why\";\
UPWARD_ALLOWED: src/ipc/r.h -> platform/fs.h is used no more;\
src/platform/fs.h:1: #include \"platform/gui/w.h\": platform/ (floor 2) reaches up to platform/gui/ (floor 4)")
