#include "quillex.h"
#include "toolkit/setup/exports.h"

ZENTRIS_SETUP_EXPORTS(quillex::ConnectorInstall, quillex::ConnectorUpgrade, quillex::ConnectorRemove)
