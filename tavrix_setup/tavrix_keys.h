// The registry keys of the MS Mail connector, all below HKEY_LOCAL_MACHINE,
// named after the short service name.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// "software\KELDRIM\Services\SHORT": the connector's configuration.
inline std::u16string ConfigurationKey(std::u16string_view shortName) {
  return u"software\\KELDRIM\\Services\\" + std::u16string(shortName);
}

// "software\KELDRIM\Managed Applications\SHORT": the maker's list of
// installed connectors.
inline std::u16string ManagedApplicationsKey(std::u16string_view shortName) {
  return u"software\\KELDRIM\\Managed Applications\\" + std::u16string(shortName);
}

}  // namespace tavrix
