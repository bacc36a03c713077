// attrib /?: attrib.exe's usage, in its layout.
#include "windows_help.h"

namespace zentris::help {

std::string AttribHelp() {
  return "Shows or changes the attributes of files.\n"
         "\n"
         "ATTRIB [+R | -R] [+A | -A] [+S | -S] [+H | -H] [[drive:][path]filename]\n"
         "       [/S [/D]]\n"
         "\n"
         "  +   Sets an attribute.\n"
         "  -   Clears an attribute.\n"
         "  R   Read-only file attribute.\n"
         "  A   Archive file attribute (every file keeps it here: taken, no change).\n"
         "  S   System file attribute.\n"
         "  H   Hidden file attribute.\n"
         "  [drive:][path][filename]\n"
         "      The files to show or change; the last part may hold the\n"
         "      wildcards * and ?, which match files only. Without it, every\n"
         "      file of the current directory.\n"
         "  /S  Processes the matching files in the directory and in all the\n"
         "      directories below it.\n"
         "  /D  Processes the matching directories too.\n"
         "\n"
         "Each file is shown on one line: A (archive, which every file shows) in\n"
         "the first column, S, H and R in the fourth to sixth, then its full path.\n"
         "A system or hidden file is changed only when the command names that\n"
         "attribute too.\n";
}

}  // namespace zentris::help
