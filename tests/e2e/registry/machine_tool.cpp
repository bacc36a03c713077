#include "machine_tool.h"

namespace zentris::test {

ProgramResult Tool(const std::string& root, std::vector<std::string> args, const std::string& input) {
  args.insert(args.begin(), {"zentris-machine", "--machine", root});
  return RunProgram(args, input);
}

}  // namespace zentris::test
