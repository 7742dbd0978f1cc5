# cpack makes a Debian package on Linux and a zip on Windows.
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VENDOR "The Nimbrel developers")
set(CPACK_PACKAGE_CONTACT "The Nimbrel developers <nimbrel@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "load a TERVOX auto file's data files into a Korvane RAM image")
set(CPACK_PACKAGE_DESCRIPTION
    "nimbrel reads a TERVOX auto file, does every local dload it asks for into
a virtual 2 MiB Korvane RAM held in memory, works out the largest address
any loaded file reaches, and writes the bytes from a grab start address up
to that point into one raw output file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# Every time in a package is one time, so that a package built again from
# the same source is the same to the byte: SOURCE_DATE_EPOCH when it is set,
# else the last commit's time in a git checkout, else 1 December 2026.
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

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME nimbrel-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip-in-name-order.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-member-modes.cmake)
  # A static binary depends on nothing; a dynamic one on the libraries that
  # dpkg-shlibdeps finds.
  if(NOT nimbrel_link_static)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
if(NIMBREL_DEBIAN_PACKAGE)
  include(${PROJECT_SOURCE_DIR}/cmake/debian-package.cmake)
endif()
include(CPack)
