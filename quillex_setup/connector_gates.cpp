// The gates decide from Options whether a run concerns this connector; they
// report nothing of their own.
#include "quillex.h"

namespace quillex {
namespace {

bool Selected(const setup::ParamList& list) {
  return list.Value(u"Options").find(kComponentWord) != std::u16string::npos;
}

}  // namespace

int ConnectorInstall(setup::ParamList& list) { return Selected(list) ? InstallQuillex(list) : 0; }
int ConnectorUpgrade(setup::ParamList& list) { return Selected(list) ? UpgradeQuillex(list) : 0; }
int ConnectorRemove(setup::ParamList& list) { return Selected(list) ? RemoveQuillex(list) : 0; }

}  // namespace quillex
