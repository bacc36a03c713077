#include "common/command_table.h"

namespace zentris {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace zentris
