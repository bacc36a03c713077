# The export table of every setup library, read with the cross objdump.
get_property(setup_libraries GLOBAL PROPERTY ZENTRIS_SETUP_LIBRARIES)
foreach(library ${setup_libraries})
  add_test(NAME exports_${library}
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/wine/check_exports.sh" "${CMAKE_OBJDUMP}" $<TARGET_FILE:${library}>)
  set_tests_properties(exports_${library} PROPERTIES LABELS exports)
endforeach()
