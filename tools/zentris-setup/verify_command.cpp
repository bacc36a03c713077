#include "verify_command.h"

#include <iostream>

#include "common/connector_catalogs.h"
#include "installation_check.h"
#include "platform/text.h"
#include "quillex_setup/quillex_catalog.h"
#include "quillex_setup/quillex_configuration.h"
#include "tavrix_setup/tavrix_configuration.h"
#include "verify_report.h"

namespace zentris {
namespace {

constexpr int kIntact = 0;
constexpr int kDrift = 1;
constexpr int kTrouble = 2;

// The connector's own account of what its install writes.
setup::InstallFootprint FootprintOf(const setup::ConnectorCatalog& catalog, const setup::ParamList& list) {
  if (catalog.library == quillex::kCatalog.library) return quillex::InstallFootprint(list);
  return tavrix::InstallFootprint(list);
}

int Trouble(const std::string& problem) {
  std::cerr << "zentris-setup: verify: " << problem << "\n";
  return kTrouble;
}

}  // namespace

int RunVerify(const HostOptions& options, const std::string& parameterText) {
  const setup::ConnectorCatalog* catalog = FindCatalog(options.library);
  if (!catalog) return Trouble("no install check for '" + options.library + "' (quillex_setup, tavrix_setup)");
  if (parameterText.empty()) return Trouble("no parameters: give the install's with --params FILE");
  setup::ParamList list;
  list.Parse(platform::AnsiToWide(parameterText));
  if (list.Value(u"Options").find(catalog->componentWord) == std::u16string::npos) {
    return Trouble("Options does not hold " + platform::WideToUtf8(std::u16string(catalog->componentWord)) +
                   ": these are not the parameters of an install of " + std::string(catalog->library));
  }
  auto checked = CheckInstallation(*catalog, FootprintOf(*catalog, list), list);
  if (auto* problem = std::get_if<std::string>(&checked)) return Trouble(*problem);
  const auto& report = std::get<InstallationReport>(checked);
  std::cout << (options.json ? ReportJson(report) : ReportText(report)) << std::flush;
  return report.Intact() ? kIntact : kDrift;
}

}  // namespace zentris
