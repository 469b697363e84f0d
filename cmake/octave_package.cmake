# Writes the Octave package korvane-VERSION.tar.gz in the layout that
# `pkg install` reads. Run as a script (cmake -P) with SOURCE_DIR, OUT_DIR
# and VERSION set; the tarball lands in OUT_DIR.
set(name korvane-${VERSION})
set(stage ${OUT_DIR}/octave-package)
set(top ${stage}/${name})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${top}/inst ${top}/src)

# the date of the package, reproducible where SOURCE_DATE_EPOCH is set
string(TIMESTAMP KORVANE_PACKAGE_DATE "%Y-%m-%d" UTC)
set(PROJECT_VERSION ${VERSION})
configure_file(${SOURCE_DIR}/packaging/DESCRIPTION.in ${top}/DESCRIPTION @ONLY)
configure_file(${SOURCE_DIR}/LICENSE ${top}/COPYING COPYONLY)
configure_file(${SOURCE_DIR}/NEWS ${top}/NEWS COPYONLY)
configure_file(${SOURCE_DIR}/packaging/INDEX ${top}/INDEX COPYONLY)

# help texts; the build step moves them beside the modules
file(GLOB help ${SOURCE_DIR}/gateways/help/*.m)
file(COPY ${help} DESTINATION ${top}/inst)

# the sources of the library and the gateways, built by the same CMake
# project (without tests, benchmarks and the help texts above)
configure_file(${SOURCE_DIR}/packaging/Makefile.src ${top}/src/Makefile COPYONLY)
configure_file(${SOURCE_DIR}/CMakeLists.txt ${top}/src/CMakeLists.txt COPYONLY)
configure_file(${SOURCE_DIR}/LICENSE ${top}/src/LICENSE COPYONLY)
foreach(dir cmake core factor reorder ordering solve)
  file(COPY ${SOURCE_DIR}/${dir} DESTINATION ${top}/src)
endforeach()
file(COPY ${SOURCE_DIR}/gateways DESTINATION ${top}/src PATTERN help EXCLUDE)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT_DIR}/${name}.tar.gz ${name}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write ${OUT_DIR}/${name}.tar.gz")
endif()
file(REMOVE_RECURSE ${stage})
message(STATUS "Octave package: ${OUT_DIR}/${name}.tar.gz")
