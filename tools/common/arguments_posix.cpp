#ifndef _WIN32
#include "common/arguments.h"

namespace zentris {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace zentris
#endif
