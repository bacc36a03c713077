# Helpers shared by the CMakeLists of the tree.

# Sources of one folder (not recursive), picked up as they are added.
function(zentris_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A setup library: a module without the lib prefix that exports exactly
# Install, Upgrade, Remove and DllMain.
function(zentris_setup_library name)
  add_library(${name} MODULE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZENTRIS_SETUP_LIBRARIES ${name})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE zentris_toolkit zentris_platform_shipped zentris_warnings)
  zentris_windows_binary(${name})
  if(WIN32)
    # The .def file names the exports (Install, Upgrade, Remove undecorated,
    # DllMain@12 as the stdcall entry routine); without the stdcall fix-up
    # an entry point declared with the wrong convention fails the link
    # instead of being exported under a borrowed name.
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
    target_link_options(${name} PRIVATE
      "${PROJECT_SOURCE_DIR}/cmake/setup_library.def" -Wl,--disable-stdcall-fixup)
  else()
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/setup_library.map"
      -Wl,--exclude-libs,ALL -Wl,-Bsymbolic
      # The emulated machine's process-wide state (its open descriptors and
      # locks, name caches, fork handlers) lives as long as the process, as
      # the machine's kernel objects would: an unload keeps the library mapped.
      -Wl,-z,nodelete)
    # Every symbol resolved at link time, so a missing piece fails the build,
    # not the host's dlopen. Sanitizer runtimes come from the host program.
    if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()
