// Names both connectors derive from a gateway service name.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/setup/param_list.h"

namespace setup {

// The part of a service name after its first "."; the whole name without one.
std::u16string ShortServiceName(std::u16string_view serviceName);

// The name the service is registered under: unchanged when it contains
// "KELDRIM" (case-sensitive), else "KELDRIM." in front.
std::u16string RegisteredServiceName(std::u16string_view serviceName);

// "Dumping ParamList - %d elements" and one "\t%s=%s" line per entry, level 5.
void DumpParamList(const ParamList& list);

// The heading of a procedure's part of the log: dashes, title, dashes (level 5).
void ReportHeading(std::u16string_view title);

}  // namespace setup
