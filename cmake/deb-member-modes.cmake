# Run by cpack after it has made the .deb: packs its three members again
# with GNU ar's deterministic headers (mode 0644, owner 0, time 0), since
# cpack gives them the modes that the umask left on their files.
foreach(package ${CPACK_PACKAGE_FILES})
  set(members_dir ${package}.members)
  file(REMOVE_RECURSE ${members_dir})
  file(MAKE_DIRECTORY ${members_dir})
  execute_process(COMMAND ${nimbrel_ar} t ${package}
                  OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND ${nimbrel_ar} x ${package}
                  WORKING_DIRECTORY ${members_dir} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${package})
  execute_process(COMMAND ${nimbrel_ar} rcD ${package} ${members}
                  WORKING_DIRECTORY ${members_dir} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${members_dir})
endforeach()
