# Run by cpack after it has made the zip: packs the staged files again, in
# the order of their names rather than the order the file system lists
# them in. cmake's archives take their times from SOURCE_DATE_EPOCH.
file(GLOB_RECURSE nimbrel_staged RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${nimbrel_staged}
                  WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
