# Runs the tool for nimbrel_add_image():
#
#   cmake -P NimbrelRun.cmake OUTPUT NIMBREL ARGUMENT...
#
# A run that fails leaves OUTPUT empty, and newer than the files it is made
# from: Ninja would take it for up to date next time, once a missing data
# file is back, say. So OUTPUT is deleted, as make's .DELETE_ON_ERROR does.
set(command)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  list(APPEND command "${CMAKE_ARGV${i}}")
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${CMAKE_ARGV3}")
  message(FATAL_ERROR "nimbrel failed (${status}): ${CMAKE_ARGV3} deleted")
endif()
