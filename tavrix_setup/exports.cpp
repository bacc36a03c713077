// The four exports of tavrix_setup.so.
#include "tavrix_setup/tavrix.h"
#include "toolkit/setup/exports.h"

ZENTRIS_SETUP_EXPORTS(tavrix::ConnectorInstall, tavrix::ConnectorUpgrade, tavrix::ConnectorRemove)
