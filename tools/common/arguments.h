// The program's command-line arguments as UTF-8, whatever the platform hands
// main(): on Windows argv is in the ANSI code page, so the wide command line
// is read instead.
#pragma once

#include <string>
#include <vector>

namespace zentris {

// The arguments after the program name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace zentris
