// The gates of the MS Mail connector. Unlike the procedures, they log even
// when the connector is not selected, so the log shows why nothing happened.
#include <string>

#include "tavrix_setup/tavrix.h"
#include "toolkit/setup/message_sink.h"
#include "toolkit/setup/service_names.h"

namespace tavrix {
namespace {

constexpr char16_t kDashes[] = u"------------------------------------------------";
constexpr char16_t kStars[] = u"************************************************";

// Logs the not-found line when "Options" lacks the component word.
bool Selected(const std::u16string& options) {
  if (options.find(kComponentWord) != std::u16string::npos) return true;
  setup::Report(setup::kLevelDetail, u"'TAVRIX' not found in Options parameter");
  return false;
}

}  // namespace

int ConnectorInstall(setup::ParamList& list) {
  std::u16string options = list.Value(u"Options");
  setup::Report(setup::kLevelProgress, u"Install the service");
  setup::DumpParamList(list);
  setup::Report(setup::kLevelDetail, u"Looking for Tavrix in Options");
  if (!Selected(options)) return 0;
  return InstallTavrix(list);
}

int ConnectorUpgrade(setup::ParamList& list) {
  std::u16string options = list.Value(u"Options");
  setup::Report(setup::kLevelProgress, u"Upgrade the service");
  setup::DumpParamList(list);
  if (!Selected(options)) return 0;
  return UpgradeTavrix(list);
}

int ConnectorRemove(setup::ParamList& list) {
  std::u16string options = list.Value(u"Options");
  setup::Report(setup::kLevelDetail, kDashes);
  setup::Report(setup::kLevelDetail, kStars);
  setup::Report(setup::kLevelProgress, u"Remove the service");
  setup::DumpParamList(list);
  int result = Selected(options) ? RemoveTavrix(list) : 0;
  // A status thrown by the removal passes by these closing lines.
  setup::Report(setup::kLevelDetail, kStars);
  setup::Report(setup::kLevelDetail, kDashes);
  return result;
}

}  // namespace tavrix
