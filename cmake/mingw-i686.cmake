# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32).
# The posix thread model gives std::thread and std::mutex; everything links
# statically, so the programs and setup libraries need no mingw runtime DLLs
# beside them (under Wine or on Windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZENTRIS_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTRIS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTRIS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTRIS_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${ZENTRIS_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTRIS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZENTRIS_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZENTRIS_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZENTRIS_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ZENTRIS_STATIC_RUNTIME}")

# Test programs run under Wine (its prefix comes from WINEPREFIX).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
