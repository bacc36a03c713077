// The registration switches of the gateway: each returns the program's exit
// code, 0 on success, else the Win32 status of what failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// Creates the service NAME, to be started on demand, running this program;
// a service NAME that exists already is brought up to date instead.
// Its display name is the "Description" the setup recorded for it, else NAME.
int InstallService(std::u16string_view serviceName);
// Brings the service NAME, or every service this program runs, up to date
// with this program's path and the recorded description.
int UpdateService(std::optional<std::u16string_view> serviceName);
// Deletes the service NAME.
int RemoveService(std::u16string_view serviceName);
// Deletes the service NAME (or those this program runs) and its settings.
int EraseService(std::optional<std::u16string_view> serviceName);

}  // namespace gateway
