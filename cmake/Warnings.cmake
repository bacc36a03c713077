add_library(zentris_warnings INTERFACE)
target_compile_options(zentris_warnings INTERFACE -Wall -Wextra -Werror)
# GCC 12 at -O3 reports string concatenations inside the standard library as
# overlapping copies (-Wrestrict, GCC bug 105329): a false positive that would
# fail every release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zentris_warnings INTERFACE -Wno-restrict)
endif()
