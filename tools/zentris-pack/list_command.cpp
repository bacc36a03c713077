// zentris-pack list PACKAGE [--fields | --json]: the members of a package as
// a table (the default), one line of all fields each, or a JSON document.
#include <iostream>

#include "common/command_table.h"
#include "member_text.h"
#include "member_views.h"
#include "package_reading.h"

namespace pack {
namespace {

enum class View { kTable, kFields, kJson };

int List(const std::string& package, View view) {
  std::vector<ListedMember> members;
  ReadOutcome outcome = ReadPackageFile(package, [&](std::uint32_t, const package::CZIPFile& member) {
    if (view == View::kFields) {
      std::cout << DescribeMember(member) << "\n";
    } else {
      members.push_back({member.info, static_cast<long long>(member.data.size()), StoredForm(member)});
    }
  });
  if (!outcome.ok) {
    std::cerr << "zentris-pack: " << package << ": " << outcome.error << "\n";
    return 1;
  }
  if (view == View::kJson) std::cout << MemberJson(members);
  if (view == View::kTable) {
    for (const auto& line : MemberTable(members)) std::cout << line << "\n";
  }
  return 0;
}

zentris::CommandRunner DefineList(CLI::App& command) {
  auto package = std::make_shared<std::string>();
  auto fields = std::make_shared<bool>(false);
  auto json = std::make_shared<bool>(false);
  command.add_option("PACKAGE", *package, "The package to list")->required()->type_name("");
  auto* fieldsFlag = command.add_flag("--fields", *fields, "One line per member with all its fields (NAME=VALUE)");
  command.add_flag("--json", *json, "One JSON document: {\"members\": [{\"section\", \"fileName\", ...}]}")
      ->excludes(fieldsFlag);
  return [package, fields, json] { return List(*package, *json ? View::kJson : *fields ? View::kFields : View::kTable); };
}

const zentris::CommandRegistration registration{
    "list", "Lists the members of a package: a table, all their fields, or JSON", DefineList};

}  // namespace
}  // namespace pack
