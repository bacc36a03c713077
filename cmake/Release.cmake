# What every Windows program and setup library gets: a version resource made
# from the project's version, and, in the release build, reproducible output
# and its symbols in a file apart.

# The release build (win32-release preset) sets these.
option(ZENTRIS_REPRODUCIBLE "No build paths or link timestamps in the outputs" OFF)
option(ZENTRIS_SPLIT_SYMBOLS "Strip the outputs; their DWARF goes into NAME.debug beside them" OFF)

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "The project version is four numbers a.b.c.d (the last the build number), not ${PROJECT_VERSION}")
endif()

if(ZENTRIS_REPRODUCIBLE)
  # Paths in the objects and their DWARF read as one fixed checkout
  # (gdb: set substitute-path /usr/src/zentris-setup DIR). The binary
  # directory lies in the source tree: its map comes last, so that GCC,
  # which takes the last matching map, maps it first.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/zentris-setup"
                      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/zentris-setup/build")
  if(WIN32)
    # ld leaves the PE checksum 0 unless told; the timestamps of the file
    # header and the export directory it must be told to leave out.
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

if(WIN32)
  # Wine 8's debugger reads DWARF 4, not GCC 12's default 5: a crash of a
  # program that keeps its symbols (the tests) then shows function names.
  add_compile_options(-gdwarf-4)
  # Frame pointers let a debugger walk the stack of a stripped file (Wine's
  # without the symbols, a dump read elsewhere) at a cost of one register.
  add_compile_options(-fno-omit-frame-pointer)
endif()

if(ZENTRIS_SPLIT_SYMBOLS)
  find_program(ZENTRIS_OBJCOPY NAMES ${ZENTRIS_MINGW_TRIPLE}-objcopy objcopy REQUIRED)
  # objcopy stamps the PE header it rewrites with SOURCE_DATE_EPOCH, else
  # with the time of day: the time of the last commit, as the scripts give it.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ZENTRIS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE ZENTRIS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT ZENTRIS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(ZENTRIS_SOURCE_DATE_EPOCH 0)
  endif()
endif()

# What the Explorer shows as the file's description, per target.
set(ZENTRIS_DESCRIPTION_quillex_setup "ZENTRIS Plus Lotus Notes connector setup")
set(ZENTRIS_DESCRIPTION_tavrix_setup "ZENTRIS Plus MS Mail connector setup")
set(ZENTRIS_DESCRIPTION_zentris-setup "ZENTRIS Plus setup host")
set(ZENTRIS_DESCRIPTION_zentris-pack "ZENTRIS Plus packager")
set(ZENTRIS_DESCRIPTION_gateway-service "ZENTRIS Plus gateway service")
set(ZENTRIS_DESCRIPTION_probe-child "ZENTRIS Plus test program")

# A Windows DLL or .exe of the project: its version resource and, in the
# release build, its symbols apart (the .debug file tied by a debug link,
# which gdb and Wine's debugger follow).
function(zentris_windows_binary target)
  if(NOT WIN32)
    return()
  endif()
  set(ZENTRIS_RC_DESCRIPTION "${ZENTRIS_DESCRIPTION_${target}}")
  if(NOT ZENTRIS_RC_DESCRIPTION)
    set(ZENTRIS_RC_DESCRIPTION "ZENTRIS Plus ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZENTRIS_RC_FILE_TYPE 0x1)  # VFT_APP
    set(suffix ".exe")
  else()
    set(ZENTRIS_RC_FILE_TYPE 0x2)  # VFT_DLL
    set(suffix ".dll")
  endif()
  set(ZENTRIS_RC_INTERNAL_NAME "${target}")
  set(ZENTRIS_RC_FILE_NAME "${target}${suffix}")
  string(REPLACE "." "," ZENTRIS_RC_VERSION_COMMAS "${PROJECT_VERSION}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")

  if(ZENTRIS_SPLIT_SYMBOLS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${ZENTRIS_SOURCE_DATE_EPOCH}"
              "${ZENTRIS_OBJCOPY}" --only-keep-debug "$<TARGET_FILE_NAME:${target}>" "$<TARGET_FILE_NAME:${target}>.debug"
      COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${ZENTRIS_SOURCE_DATE_EPOCH}"
              "${ZENTRIS_OBJCOPY}" --strip-all "--add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug" "$<TARGET_FILE_NAME:${target}>"
      WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
      COMMENT "Symbols of ${target} apart"
      VERBATIM)
  endif()
endfunction()
