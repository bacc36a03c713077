# The upcase table of the emulated machine, generated from Debian's Unicode
# data (package unicode-data): every character of the Basic Multilingual
# Plane with a simple uppercase mapping, as Windows builds the table it
# compares file, registry and service names with. Written at configure time
# into OUT, rewritten only when its text changes.
function(zentris_upcase_table out)
  set(data "/usr/share/unicode/UnicodeData.txt")
  if(NOT EXISTS "${data}")
    message(FATAL_ERROR "${data} is missing: install the unicode-data package")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${data}")
  # Field 0 is the code point, field 12 the simple uppercase mapping.
  set(field "[^;]*;")
  file(STRINGS "${data}" lines
       REGEX "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F];${field}${field}${field}${field}${field}${field}${field}${field}${field}${field}${field}[0-9A-F][0-9A-F][0-9A-F][0-9A-F];")
  set(pairs "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" 0 4 from)
    string(REGEX MATCH ";([0-9A-F]+);[0-9A-F]*;[0-9A-F]*$" tail "${line}")
    set(to "${CMAKE_MATCH_1}")
    string(APPEND pairs "{0x${from}, 0x${to}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count LESS 1000)
    message(FATAL_ERROR "${data} gave only ${count} uppercase mappings")
  endif()
  set(text "// Generated from ${data} by cmake/UpcaseTable.cmake.\n")
  string(APPEND text "// Each character of the BMP with a simple uppercase, and that uppercase,\n")
  string(APPEND text "// in the order of their code points.\n${pairs}")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
endfunction()
