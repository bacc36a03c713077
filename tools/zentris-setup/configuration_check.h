// What verify finds of an install's registry values and service, judged
// against the connector's own lists of what its install writes.
#pragma once

#include "installation_check.h"
#include "toolkit/setup/install_footprint.h"

namespace zentris {

ValueCheck CheckValue(const setup::ExpectedValue& expected);
ServiceCheck CheckService(const setup::ExpectedService& expected);

}  // namespace zentris
