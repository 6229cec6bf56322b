# Warnings for the project's own code.
function(kt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# Sources of a folder, picked up when files are added.
function(kt_sources out dir)
  file(GLOB _s CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_s} PARENT_SCOPE)
endfunction()

# Every header compiles on its own: one generated source a header, holding
# only its include, in an object library built with the include folders,
# definitions and options of TARGET, the code the header belongs to. The
# compiler only checks them (-fsyntax-only): they generate no code.
#   kt_header_check(<target> <folder>...)
function(kt_header_check target)
  # The plain build checks the headers; the sanitizer builds need not again.
  if(KT_SANITIZE)
    return()
  endif()
  set(srcs "")
  foreach(dir ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.hpp ${dir}/*.h)
    foreach(h ${headers})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
      set(src ${PROJECT_BINARY_DIR}/header-check/${rel}.cpp)
      file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${h}\"\n")
      list(APPEND srcs ${src})
    endforeach()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  set(check ${target}_headers)
  add_library(${check} OBJECT ${srcs})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${check} PRIVATE ${target})
  else()
    # The target's own settings, with those of everything it links.
    foreach(p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set_property(TARGET ${check} PROPERTY ${p} "$<TARGET_PROPERTY:${target},${p}>")
    endforeach()
  endif()
  set_property(TARGET ${check} PROPERTY CXX_COMPILER_LAUNCHER
    ${PROJECT_SOURCE_DIR}/cmake/syntax-only ${CMAKE_CXX_COMPILER_LAUNCHER})
  kt_warnings(${check})
endfunction()

# Precompiled headers of the outside libraries, shared within SET, targets
# built alike (position-independent code the same way, the same libraries'
# definitions): the first target of a set makes them, the others reuse them.
# The sanitizer builds only: the plain build compiles each source with the
# includes it names alone, so that one left out shows.
#   kt_precompile(<set> <target> <header>...)
function(kt_precompile set target)
  if(NOT KT_SANITIZE)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY kt_pch_${set})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY kt_pch_${set} ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The Qt headers that most sources of the windows include.
set(KT_QT_HEADERS <QApplication> <QCheckBox> <QLabel> <QLineEdit> <QPushButton> <QSpinBox>
    <QTabWidget> <QWidget>)
