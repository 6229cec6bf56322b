# Warnings for the project's own code.
function(kt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# Sources of a folder, picked up when files are added.
function(kt_sources out dir)
  file(GLOB _s CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_s} PARENT_SCOPE)
endfunction()
