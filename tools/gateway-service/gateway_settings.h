// The gateway stand-in's own settings, one key per service name:
//   HKEY_LOCAL_MACHINE\SOFTWARE\KELDRIM\Gateway\NAME
// All are REG_DWORD and optional; they let a test script the gateway.
//   InstallExitCode, UpdateExitCode, RemoveExitCode, EraseExitCode
//                     not 0: that switch changes nothing and ends with it
//                     (1..255, as a parent sees one byte of it)
//   InstallPause, UpdatePause, RemovePause, ErasePause
//                     after its work, that switch waits this many ms
//                     before it ends (default 0), so that a test can stop
//                     the setup at that moment; while it waits, the REG_SZ
//                     value Pausing of SOFTWARE\KELDRIM\Gateway names the
//                     switch ("-remove NAME", "-install NAME", "-update",
//                     "-erase"), and is empty again when the wait is over
//   StartCheckpoints  start pending reports before running (default 1)
//   StartWaitHint     wait hint of each, in ms (default 1000)
//   StartStallAt      checkpoint at which the start stalls (0: never)
//   StartFailure      not 0: after its start pending reports the service
//                     stops with this service-specific exit code
//   StopCheckpoints   stop pending reports before stopped (default 2)
//   StopWaitHint      wait hint of each, in ms (default 1000)
//   StopStallAt       checkpoint at which the stop stalls (0: never)
//   StallTime         how long a stall lasts, in ms (default 60000)
//   StepTime          time between two reports, in ms (default 100)
//   ExitCode          the process's exit code once stopped (default 0)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gateway {

std::u16string SettingsKeyPath(std::u16string_view serviceName);

struct GatewaySettings {
  std::uint32_t installExitCode = 0;
  std::uint32_t updateExitCode = 0;
  std::uint32_t removeExitCode = 0;
  std::uint32_t eraseExitCode = 0;
  std::uint32_t installPause = 0;
  std::uint32_t updatePause = 0;
  std::uint32_t removePause = 0;
  std::uint32_t erasePause = 0;
  std::uint32_t startCheckpoints = 1;
  std::uint32_t startWaitHint = 1000;
  std::uint32_t startStallAt = 0;
  std::uint32_t startFailure = 0;
  std::uint32_t stopCheckpoints = 2;
  std::uint32_t stopWaitHint = 1000;
  std::uint32_t stopStallAt = 0;
  std::uint32_t stallTime = 60000;
  std::uint32_t stepTime = 100;
  std::uint32_t exitCode = 0;
};

// The settings of the service NAME; defaults where a value is missing.
GatewaySettings LoadSettings(std::u16string_view serviceName);

// Sets the value Pausing of the settings' root key.
void SetPausing(std::u16string_view announcement);

// Deletes the settings key of NAME. True when it is gone (or was not there).
bool EraseSettings(std::u16string_view serviceName);

}  // namespace gateway
