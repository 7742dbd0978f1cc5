# Fails unless the latest entry of the Debian changelog (CHANGELOG) is for
# the project's version (VERSION): the package is native, so its version is
# the project's own.
#
#   cmake -DCHANGELOG=debian/changelog -DVERSION=1.0 -P debian_changelog_version.cmake
file(STRINGS ${CHANGELOG} entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^nimbrel \\(([^)]*)\\) ")
  message(FATAL_ERROR "${CHANGELOG} doesn't begin with an entry for nimbrel: ${entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}'s latest entry is for ${CMAKE_MATCH_1}; the project is at ${VERSION}")
endif()
