add_library(zentris_warnings INTERFACE)
target_compile_options(zentris_warnings INTERFACE -Wall -Wextra -Werror)
