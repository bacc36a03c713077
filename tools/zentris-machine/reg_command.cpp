// reg: the registry of the machine, with the syntax and output of reg.exe.
// The verbs register themselves (reg_verbs.h).
#include <algorithm>
#include <iostream>

#include "common/command_table.h"
#include "reg_verbs.h"

namespace {

int RunReg(const std::vector<std::string>& args) {
  auto& verbs = zentris::reg::Verbs();
  std::string verb = args.empty() ? "" : zentris::reg::AsciiLower(args[0]);
  auto found = std::find_if(verbs.begin(), verbs.end(), [&](const auto& v) { return v.name == verb; });
  if (found == verbs.end()) {
    std::cerr << "ERROR: Invalid syntax.\n";
    auto sorted = verbs;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& v : sorted) std::cerr << "  " << v.usage << "\n";
    return 1;
  }
  return found->run(std::vector<std::string>(args.begin() + 1, args.end()));
}

const zentris::RawCommandRegistration registration{
    "reg", "Queries and changes the registry, as reg.exe (reg /? for its usage)", RunReg};

}  // namespace
