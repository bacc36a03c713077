// The gateway stand-in (tools/gateway-service) on the current machine: a copy
// of the built program under a Windows name, so that it knows its own path
// there, and its scripting settings.
#pragma once

#include <cstdint>
#include <string>

namespace zentris::test {

// Copies the program to the Windows path (creating directories); returns the
// host path.
std::string InstallGatewayService(const std::u16string& windowsPath);

// Sets one REG_DWORD of the gateway's settings for the service NAME
// (SOFTWARE\KELDRIM\Gateway\NAME).
void SetGatewaySetting(const std::u16string& serviceName, const std::u16string& valueName, std::uint32_t value);

// Waits up to `seconds` until a gateway switch pauses after its work (a
// *Pause setting) and announces it as `announcement` ("-remove NAME", ...);
// true when it does.
bool AwaitGatewayPause(const std::u16string& announcement, int seconds);

}  // namespace zentris::test
