# The files that ship, checked as they ship: shipped-versions reads their
# version resources (on both backends), and the release build also runs the
# PE checks and the signing test on them.
add_executable(shipped-versions "${CMAKE_CURRENT_SOURCE_DIR}/release/shipped_versions.cpp")
target_link_libraries(shipped-versions PRIVATE zentris_test_support zentris_platform_shipped zentris_warnings)

if(NOT (WIN32 AND ZENTRIS_SPLIT_SYMBOLS))
  return()
endif()

set(shipped_files)
set(pe_arguments)
foreach(library quillex_setup tavrix_setup)
  list(APPEND shipped_files $<TARGET_FILE:${library}>)
  list(APPEND pe_arguments --setup-library $<TARGET_FILE:${library}>)
endforeach()
foreach(tool ${ZENTRIS_INSTALLED_TOOLS})
  list(APPEND shipped_files $<TARGET_FILE:${tool}>)
  list(APPEND pe_arguments --program $<TARGET_FILE:${tool}>)
endforeach()

# Debian's python3 with python3-pefile, not one of a version manager.
find_program(ZENTRIS_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME release_pe_checks
  COMMAND "${ZENTRIS_SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/release/check_pe.py" ${pe_arguments})

# Under Wine (version.dll's own reading) and on the emulated machine, with
# the posix build's program (the debug build by default).
add_test(NAME release_versions_wine COMMAND shipped-versions "${PROJECT_VERSION}" ${shipped_files})
set(ZENTRIS_EMULATED_BIN_DIR "${PROJECT_SOURCE_DIR}/build/debug/bin" CACHE PATH
  "bin directory of a posix build, for the checks that run on the emulated machine")
add_test(NAME release_versions_emulated
  COMMAND "${ZENTRIS_EMULATED_BIN_DIR}/shipped-versions" "${PROJECT_VERSION}" ${shipped_files})

add_test(NAME release_signing
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/release/signing_test.sh" $<TARGET_FILE:tavrix_setup>)

set_tests_properties(release_pe_checks release_versions_wine release_versions_emulated release_signing
  PROPERTIES LABELS release)

# A crash in a setup library run by the shipped host, its backtrace under
# Wine symbolized from the .debug files beside them.
add_test(NAME release_symbolized_crash
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/release/crash_backtrace_test.sh"
    "${CMAKE_CURRENT_SOURCE_DIR}/wine/run-in-prefix" $<TARGET_FILE:zentris-setup> $<TARGET_FILE:probe_setup>)
set_tests_properties(release_symbolized_crash PROPERTIES LABELS release)
