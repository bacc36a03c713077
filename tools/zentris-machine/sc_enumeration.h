// sc query and sc queryex without a service name: the services of the
// machine, each in sc.exe's enumeration layout (DISPLAY_NAME under
// SERVICE_NAME), in the order of their names. The machine's services are the
// keys below SYSTEM\CurrentControlSet\Services with a Type value. Without a
// state= option every service is listed, in any state (sc.exe alone lists
// the active ones then).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sc {

struct Enumeration {
  bool win32Services = true;  // type= service (the default) or all
  bool drivers = false;       // type= driver or all
  bool active = true;         // state= active or all
  bool inactive = true;       // state= inactive or all
};

// "type=", "state=": an argument that starts the options instead of naming a service.
bool IsEnumerationOption(const std::string& word);
// Nothing for an option or value sc.exe would not take.
std::optional<Enumeration> ParseEnumeration(const std::vector<std::string>& options);

// Prints each service; the exit status of sc.
int ListServices(const Enumeration& filter, bool extended, bool json = false);

}  // namespace sc
