# Build MEX modules for Octave (NAME.mex, flags from mkoctfile) and, where
# CMake finds MATLAB, also NAME.mexa64.
find_program(MKOCTFILE mkoctfile REQUIRED)
execute_process(COMMAND ${MKOCTFILE} -p INCFLAGS OUTPUT_VARIABLE OCT_INCFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(OCT_INCFLAGS UNIX_COMMAND "${OCT_INCFLAGS}")
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)

function(korvane_add_mex name outdir)
  set(sources ${ARGN})
  add_library(${name}_oct MODULE ${sources})
  target_compile_options(${name}_oct PRIVATE ${OCT_INCFLAGS})
  target_compile_definitions(${name}_oct PRIVATE MEX_DEBUG)
  target_include_directories(${name}_oct PRIVATE ${CMAKE_SOURCE_DIR}/gateways)
  target_link_libraries(${name}_oct PRIVATE korvane)
  set_target_properties(${name}_oct PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET hidden)
  if(Matlab_FOUND)
    matlab_add_mex(NAME ${name}_mexa64 MODULE SRC ${sources} OUTPUT_NAME ${name} LINK_TO korvane)
    target_include_directories(${name}_mexa64 PRIVATE ${CMAKE_SOURCE_DIR}/gateways)
    set_target_properties(${name}_mexa64 PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${outdir}
      BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
