// Runs zentris-machine on a given machine root.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace zentris::test {

ProgramResult Tool(const std::string& root, std::vector<std::string> args, const std::string& input = {});

}  // namespace zentris::test
