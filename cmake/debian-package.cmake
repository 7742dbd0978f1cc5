# The files a Debian package holds beside the program: the man page and
# the changelog gzip'd without a name or time, and the licence as a
# machine-readable copyright file. Included with NIMBREL_DEBIAN_PACKAGE.
find_program(NIMBREL_GZIP gzip REQUIRED)
set(nimbrel_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)

# The changelog's date is the packages' time (nimbrel_package_epoch).
set(nimbrel_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${nimbrel_package_epoch})
string(TIMESTAMP nimbrel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${nimbrel_saved_epoch}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in
               ${nimbrel_debian_dir}/changelog.Debian @ONLY)

# LICENSE is the copyright line, a blank line and the licence text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE nimbrel_license)
if(NOT nimbrel_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is not the MIT licence under one copyright line")
endif()
set(nimbrel_copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" nimbrel_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " nimbrel_license_text " ${nimbrel_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in
               ${nimbrel_debian_dir}/copyright @ONLY)

set(nimbrel_gzipped)
foreach(source ${PROJECT_SOURCE_DIR}/doc/nimbrel.1 ${nimbrel_debian_dir}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${nimbrel_debian_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${nimbrel_debian_dir}/gzip/${name}
    COMMAND ${NIMBREL_GZIP} -9nf ${nimbrel_debian_dir}/gzip/${name}
    COMMAND ${CMAKE_COMMAND} -E rename ${nimbrel_debian_dir}/gzip/${name}.gz
                                       ${nimbrel_debian_dir}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND nimbrel_gzipped ${nimbrel_debian_dir}/${name}.gz)
endforeach()
add_custom_target(nimbrel_debian_files ALL DEPENDS ${nimbrel_gzipped})

install(TARGETS nimbrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# As Debian strips its programs: no symbols, and no compiler versions.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:nimbrel>\"
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${nimbrel_debian_dir}/nimbrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${nimbrel_debian_dir}/copyright ${nimbrel_debian_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# No bug can be closed by the first entry of a changelog that no upload to
# Debian made.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME nimbrel)
