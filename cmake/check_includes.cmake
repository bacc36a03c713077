# Fails when a file outside platform/ includes a private header of the
# platform: one reached through "../", or one of platform/posix, win32 or
# common. The admin programs use the admin API (machine_admin/*.h), the
# Windows-only code win32/windows_include.h, everything else the seam
# (platform/*.h). Run by ctest as include_boundary: cmake -DROOT=... -P.
set(outside tools tests fuzz bench reg_format toolkit quillex_setup tavrix_setup)
set(found)
foreach(folder ${outside})
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.h")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      if(line MATCHES "\"(\\.\\./|platform/(posix|win32|common)/)")
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND found "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "private platform headers included outside platform/:\n  ${shown}")
endif()
