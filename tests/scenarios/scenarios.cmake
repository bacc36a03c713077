# The end-to-end scenarios on the emulated machine; scripts/wine-suite runs
# the same files under Wine and compares.
add_executable(scenario-pe "${CMAKE_CURRENT_SOURCE_DIR}/scenarios/scenario_pe.cpp")
target_link_libraries(scenario-pe PRIVATE zentris_test_support zentris_platform_shipped zentris_warnings)
# The empty hive that the tests and scenarios fill with hivexsh.
add_executable(scenario-hive "${CMAKE_CURRENT_SOURCE_DIR}/scenarios/scenario_hive.cpp")
target_link_libraries(scenario-hive PRIVATE zentris_test_support zentris_platform_shipped zentris_warnings)

file(GLOB scenario_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/scenarios/*.scenario")
foreach(scenario ${scenario_files})
  get_filename_component(name "${scenario}" NAME_WE)
  add_test(NAME scenario_${name}
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/scenario" --jobs 1 --emulated "${CMAKE_BINARY_DIR}/bin" "${scenario}")
  set_tests_properties(scenario_${name} PROPERTIES LABELS e2e)
endforeach()
