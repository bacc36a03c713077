// zentris-pack list PACKAGE
#include <iostream>

#include "common/command_table.h"
#include "member_text.h"
#include "package_reading.h"

namespace pack {
namespace {

int RunList(const std::vector<std::string>& args) {
  ReadOutcome outcome = ReadPackageFile(args[0], [](std::uint32_t, const package::CZIPFile& member) {
    std::cout << DescribeMember(member) << "\n";
  });
  if (!outcome.ok) {
    std::cerr << "zentris-pack: " << args[0] << ": " << outcome.error << "\n";
    return 1;
  }
  return 0;
}

const zentris::CommandRegistration registration{
    "list", "Lists the members of a package with all their fields",
    zentris::WithOperands({{"PACKAGE", "The package to list"}}, RunList)};

}  // namespace
}  // namespace pack
