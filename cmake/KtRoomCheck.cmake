# Run at build time: fails when a file of ROOM includes a header of an editor
# room outside ALLOWED. FILES and ALLOWED are lists joined with "|"; STAMP is
# touched when every file passes.
#
# Every spelling of an include counts: angle brackets or quotes, blanks around
# the "#", "./" and "../" steps, an "editor/" prefix. The room is the first
# folder of the path once these are taken away.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
set(rooms model windows pages admin frame)
string(REPLACE ";" ", " allowedText "${allowed}")
set(refused 0)
foreach(f ${files})
  file(READ ${f} text)
  # One list entry a line; the characters that CMake lists treat specially
  # never occur in an include path.
  string(REGEX REPLACE "[][;\r]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(directive "${CMAKE_MATCH_0}")
    cmake_path(SET path NORMALIZE "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^(\\.\\./)+" "" path "${path}")
    string(REGEX REPLACE "^editor/" "" path "${path}")
    if(NOT path MATCHES "^([^/]+)/")
      continue()
    endif()
    set(used ${CMAKE_MATCH_1})
    if(used IN_LIST rooms AND NOT used IN_LIST allowed)
      string(STRIP "${directive}" shown)
      message(NOTICE "${f}:${n}: the ${ROOM} room includes '${shown}', a header of the ${used} "
                     "room above it; ${ROOM} may include only ${allowedText}")
      math(EXPR refused "${refused} + 1")
    endif()
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) of a room above the ${ROOM} room")
endif()
file(TOUCH ${STAMP})
