#include "windows_help.h"

namespace zentris::help {

bool IsHelpWord(const std::string& word) { return word == "/?" || word == "-?" || word == "--help"; }

bool AsksForHelp(const std::vector<std::string>& args) {
  return args.size() == 1 && IsHelpWord(args[0]);
}

}  // namespace zentris::help
