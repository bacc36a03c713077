# cmake --install: the programs, the setup libraries, the programs' man
# pages (made from their --help with help2man) and their bash completion.

install(TARGETS ${ZENTRIS_INSTALLED_TOOLS} RUNTIME DESTINATION "${ZENTRIS_INSTALL_BIN_DIR}")
install(TARGETS quillex_setup tavrix_setup LIBRARY DESTINATION "${ZENTRIS_INSTALL_LIBRARY_DIR}")

# A cross build cannot run its programs to ask them for their help, and
# Windows has no man pages or bash.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(ZENTRIS_HELP2MAN help2man)
if(NOT ZENTRIS_HELP2MAN)
  message(FATAL_ERROR "help2man makes the man pages: apt-get install help2man (scripts/lib.sh lists it)")
endif()
set(man_names_zentris-setup "the setup host: runs a setup library's Install, Upgrade or Remove")
set(man_names_zentris-machine "administers an emulated Windows machine (drives, registry, services, attributes)")
set(man_names_zentris-pack "builds, lists and verifies package archives; compresses and expands SZDD files")
set(man_names_gateway-service "the stand-in for the gateway's service executables")
set(man_pages)
foreach(tool ${ZENTRIS_INSTALLED_TOOLS})
  set(page "${CMAKE_BINARY_DIR}/man/${tool}.1")
  set(name "${man_names_${tool}}")
  if(NOT name)
    message(FATAL_ERROR "cmake/Install.cmake: give ${tool} a line for its man page (man_names_${tool})")
  endif()
  add_custom_command(OUTPUT "${page}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND "${ZENTRIS_HELP2MAN}" --no-info --no-discard-stderr --name "${name}" --output "${page}" "$<TARGET_FILE:${tool}>"
    # help2man makes the help's Environment:, Files: and Examples: sections of
    # their own; Exit status: becomes one too.
    COMMAND sed -i "s/^\\.SS \"Exit status:\"$/.SH \"EXIT STATUS\"/" "${page}"
    DEPENDS ${tool}
    COMMENT "Man page of ${tool}"
    VERBATIM)
  list(APPEND man_pages "${page}")
endforeach()
add_custom_target(zentris_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)

# The documents the help and man pages point at.
install(FILES "${PROJECT_SOURCE_DIR}/docs/machine-diff.md" "${PROJECT_SOURCE_DIR}/docs/package-manifest.md"
              "${PROJECT_SOURCE_DIR}/docs/platform-differences.md"
        DESTINATION share/doc/zentris)

# bash-completion loads a command's completion from a file named after it.
foreach(tool zentris-setup zentris-machine zentris-pack)
  install(FILES "${PROJECT_SOURCE_DIR}/tools/bash-completion/zentris.bash"
          DESTINATION share/bash-completion/completions RENAME ${tool})
endforeach()
