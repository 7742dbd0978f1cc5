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

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME nimbrel-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # A static binary depends on nothing; a dynamic one on the libraries that
  # dpkg-shlibdeps finds.
  if(NOT nimbrel_link_static)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
