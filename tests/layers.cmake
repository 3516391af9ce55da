# The floors of the backend's folders and the check that includes run only down
# them (src/README.md draws them):
# - every folder of src/ stands on a floor (FLOORS, top first; the folders of
#   one floor in one text, apart by spaces). A file belongs to the longest folder
#   listed that holds it, so a nested folder ("platform/gui") may get a floor of
#   its own; "." is the files directly in src/.
# - a file includes from its own folder and from folders on lower floors;
#   folders that share a floor do not include one another.
# - UPWARD_ALLOWED names the includes allowed to run up: at most two, each
#   "src/<file> -> <included path>: why" (none today). An entry no include uses
#   any more is reported, so the list only shrinks.
# Sources under tests/ are left out: a test may reach the whole application.
# Each fault is printed on a line of its own ("src/<file>:<line>: <include>:
# why"), then the check fails.
#   cmake -DSOURCE_DIR=<project> -P tests/layers.cmake
# The check's own test (tests/layers.test.cmake) runs it over a made-up tree,
# and may hand it FLOORS and UPWARD_ALLOWED.

if(NOT DEFINED FLOORS)
  set(FLOORS
      # Assembles the command table and the shared state, starts the window
      # and the command-line harness.
      "app"
      # The feature folders nothing but app includes.
      "enhance export language"
      # Language works on speech's words (speech/word.h); the clean-up's model
      # lives in speech's models folder (speech/models_dir.h).
      "speech"
      # A transcription counts towards the usage figures (workspace/usage.h).
      "workspace"
      # The tool programs, the probe and ffmpeg's libraries, for every folder
      # above.
      "media"
      # The Linux layer; its window (platform/gui) hands the page's requests to
      # the command surface below.
      "platform"
      # The command surface: request, responder, argument decoding, the command
      # and setup-task tables, the application handle.
      "ipc"
      "common")
endif()
if(NOT DEFINED UPWARD_ALLOWED)
  set(UPWARD_ALLOWED "")
endif()

set(faults "")

# The floor of each entry, counted from the bottom (the last floor is 0).
list(LENGTH FLOORS count)
set(index 0)
foreach(floor IN LISTS FLOORS)
  math(EXPR level "${count} - 1 - ${index}")
  math(EXPR index "${index} + 1")
  string(REPLACE " " ";" names "${floor}")
  foreach(name IN LISTS names)
    if(DEFINED "floor_of_${name}")
      list(APPEND faults "FLOORS: ${name}/ stands on two floors")
    endif()
    set("floor_of_${name}" ${level})
    if(NOT name STREQUAL "." AND NOT IS_DIRECTORY "${SOURCE_DIR}/src/${name}")
      list(APPEND faults "FLOORS: ${name}/ is no folder of src")
    endif()
  endforeach()
endforeach()

list(LENGTH UPWARD_ALLOWED allowed_count)
if(allowed_count GREATER 2)
  list(APPEND faults "UPWARD_ALLOWED holds ${allowed_count} includes, and at most two may run up")
endif()
set(allowed_keys "")
foreach(entry IN LISTS UPWARD_ALLOWED)
  if(entry MATCHES "^([^ ]+) -> ([^ :]+): .+$")
    list(APPEND allowed_keys "${CMAKE_MATCH_1} -> ${CMAKE_MATCH_2}")
  else()
    list(APPEND faults "UPWARD_ALLOWED: `${entry}` is not \"src/<file> -> <included path>: why\"")
  endif()
endforeach()
set(allowed_used "")

# The entry a path under src/ stands on: the longest listed folder holding it,
# "." for a file directly in src/; empty when none is listed.
function(entry_of path out)
  get_filename_component(folder "${path}" DIRECTORY)
  while(NOT folder STREQUAL "")
    if(DEFINED "floor_of_${folder}")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  if(NOT path MATCHES "/" AND DEFINED "floor_of_.")
    set(${out} "." PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
     "${SOURCE_DIR}/src/*.c")
list(SORT sources)
foreach(file IN LISTS sources)
  entry_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND faults "src/${file}: its folder stands on no floor")
    continue()
  endif()
  # A newline in front, so that every include line starts with one.
  file(READ "${SOURCE_DIR}/src/${file}" content)
  set(content "\n${content}")
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*(\"[^\"\n]*\"|<[^>\n]*>)" includes "${content}")
  get_filename_component(here "${file}" DIRECTORY)
  set(offset 0)
  foreach(include IN LISTS includes)
    # Its line: the newlines up to and with the one it starts with.
    string(SUBSTRING "${content}" ${offset} -1 rest)
    string(FIND "${rest}" "${include}" at)
    math(EXPR start "${offset} + ${at} + 1")
    string(LENGTH "${include}" length)
    math(EXPR offset "${offset} + ${at} + ${length}")
    string(SUBSTRING "${content}" 0 ${start} before)
    string(REGEX REPLACE "[^\n]+" "" newlines "${before}")
    string(LENGTH "${newlines}" line)
    string(STRIP "${include}" shown)

    # What it names under src/: a quoted name beside the file first, then from
    # src/ (the include path) when its first folder is one of src/'s. Anything
    # else (the system's and the libraries' headers) is no concern here.
    string(REGEX MATCH "[\"<]([^\">]*)[\">]$" quoted "${include}")
    set(spec "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "/.*" "" first "${spec}")
    if(quoted MATCHES "^\"" AND EXISTS "${SOURCE_DIR}/src/${here}/${spec}" AND NOT here STREQUAL "")
      cmake_path(SET target NORMALIZE "${here}/${spec}")
    elseif(EXISTS "${SOURCE_DIR}/src/${spec}" OR (spec MATCHES "/" AND IS_DIRECTORY "${SOURCE_DIR}/src/${first}"))
      cmake_path(SET target NORMALIZE "${spec}")
    else()
      continue()
    endif()
    entry_of("${target}" to)
    # A folder with no floor is reported as a source of its own.
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    set(own ${floor_of_${from}})
    set(theirs ${floor_of_${to}})
    if(theirs LESS own)
      continue()
    endif()
    list(FIND allowed_keys "src/${file} -> ${target}" allowed)
    if(allowed GREATER_EQUAL 0)
      list(APPEND allowed_used ${allowed})
      continue()
    endif()
    if(theirs EQUAL own)
      set(why "${from}/ and ${to}/ share floor ${own}")
    else()
      set(why "${from}/ (floor ${own}) reaches up to ${to}/ (floor ${theirs})")
    endif()
    list(APPEND faults "src/${file}:${line}: ${shown}: ${why}")
  endforeach()
endforeach()

set(index 0)
foreach(key IN LISTS allowed_keys)
  list(FIND allowed_used ${index} used)
  if(used LESS 0)
    list(APPEND faults "UPWARD_ALLOWED: ${key} is used no more")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(SORT faults)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults found)
  message(FATAL_ERROR "${found} breaks of the floors of src/ (FLOORS in tests/layers.cmake)")
endif()
