# The room check over files of the windows room, one include each: every
# spelling of an include of a room above is refused with the same message, and
# a file that includes only its own room and those below passes.
#   cmake -DCHECK=<KtRoomCheck.cmake> -DWORK=<scratch folder> -P RoomCheck_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the check over one file holding TEXT; sets rc, out and passed.
function(run_check name text)
  set(file ${WORK}/${name}.hpp)
  file(WRITE ${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOM=windows "-DALLOWED=model|windows"
                          -DFILES=${file} -DSTAMP=${WORK}/${name}.stamp -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(file ${file} PARENT_SCOPE)
  set(passed FALSE PARENT_SCOPE)
  if(EXISTS ${WORK}/${name}.stamp)
    set(passed TRUE PARENT_SCOPE)
  endif()
endfunction()

set(failures "")

# Each form on line 2, after a line of the room's own.
set(refused
  [[#include <pages/NbpX.hpp>]]
  [[#include "pages/NbpX.hpp"]]
  [[#include "../pages/NbpX.hpp"]]
  [[#include <../pages/NbpX.hpp>]]
  [[#include "../pages/x"]]
  [[#include "pages/x"]]
  [[#  include <pages/NbpX.hpp>]]
  [[# include  "pages/x.hpp"]]
  [[  #include<pages/NbpX.hpp>]]
  [[#include "./../pages/NbpX.hpp"]]
  [[#include "../../editor/pages/NbpX.hpp"]]
  [[#include "model/../pages/NbpX.hpp"]]
  [[#include <frame/KT840Base.hpp> // the shell]])
set(i 0)
foreach(form IN LISTS refused)
  math(EXPR i "${i} + 1")
  run_check(refused${i} "#include <windows/FwWait.hpp>\n${form}\n")
  string(REGEX REPLACE " // .*" "" shown "${form}")
  string(STRIP "${shown}" shown)
  string(REGEX MATCH "(pages|frame)/" used "${form}")
  string(REPLACE "/" "" used "${used}")
  string(CONCAT expected "${file}:2: the windows room includes '${shown}', a header of the "
                "${used} room above it; windows may include only model, windows")
  string(FIND "${out}" "${expected}" at)
  if(rc EQUAL 0 OR passed OR at EQUAL -1)
    string(APPEND failures "not refused as expected: ${form}\n${out}\n")
  endif()
endforeach()

# Every form that stays in the room or below it, and what only looks like an include.
run_check(accepted [[
#include <windows/FwWait.hpp>
#include "windows/FwWait.hpp"
#include <model/KT840TypeLogic.hpp>
#  include "../model/KT840TypeLogic.hpp"
#include "FwWaitImpl.hpp"
#include <QtWidgets/QWidget>
#include <parts/IVBConnection.hpp>
#include <plinth/com_io.hpp>
// #include <pages/NbpX.hpp>
const char* text = "#include <pages/NbpX.hpp>";
#include "x;y[z]" // a; [b
#if 0 // pages/NbpX.hpp
#endif
]])
if(NOT rc EQUAL 0 OR NOT passed)
  string(APPEND failures "a clean file refused:\n${out}\n")
endif()

# Several refusals in one file are each reported, then the check fails once.
run_check(several "#include <pages/A.hpp>\n#include \"../frame/B.hpp\"\n")
string(REGEX MATCHALL "a header of the [a-z]+ room above it" found "${out}")
list(LENGTH found count)
if(passed OR NOT count EQUAL 2 OR NOT out MATCHES "2 include\\(s\\) of a room above the windows room")
  string(APPEND failures "two refusals in one file not both reported:\n${out}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
