# Plants a fault in a copy of a source, for a test program: each pair of an
# exact text and its replacement (the file PAIRS sets PAIRS_COUNT, TEXT_<i>
# and WITH_<i>) must occur in SOURCE exactly once, or the build stops, so a
# plant never rots unseen as the source changes. The copy goes to OUTPUT.
#   cmake -DPLANT=<name> -DSOURCE=<file> -DPAIRS=<file> -DOUTPUT=<file> -P plant.cmake
include(${PAIRS})
file(READ ${SOURCE} text)
math(EXPR last "${PAIRS_COUNT} - 1")
foreach(i RANGE ${last})
  set(find "${TEXT_${i}}")
  string(FIND "${text}" "${find}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "plant ${PLANT}: not found in ${SOURCE}:\n${find}")
  endif()
  string(LENGTH "${find}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${text}" ${after} -1 rest)
  string(FIND "${rest}" "${find}" again)
  if(NOT again EQUAL -1)
    message(FATAL_ERROR "plant ${PLANT}: found more than once in ${SOURCE}:\n${find}")
  endif()
  string(REPLACE "${find}" "${WITH_${i}}" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
