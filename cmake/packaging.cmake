# cpack makes the Windows zip: nimbrel.exe, the README, the pages of doc/
# that it links and the licence in one folder, the same to the byte from any folder, at any time, under any
# umask. (debian/ makes the Debian package.)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_FILE_NAME nimbrel-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip-in-name-order.cmake)

# Every time in the zip is one time: SOURCE_DATE_EPOCH when it is set, else
# the last commit's time in a git checkout, else 1 December 2026.
set(nimbrel_package_epoch 1796083200)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(nimbrel_package_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE nimbrel_commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE nimbrel_git_status)
    if(nimbrel_git_status EQUAL 0 AND nimbrel_commit_time MATCHES "^[0-9]+$")
      set(nimbrel_package_epoch ${nimbrel_commit_time})
    endif()
  endif()
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-project.cmake)
include(CPack)
