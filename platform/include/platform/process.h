// Processes, with Win32 semantics: a Windows command line names the program,
// which is found as CreateProcess finds it; wait and exit code as in Win32.
//
// On the emulated machine the program is a host executable (an ELF file or a
// "#!" script; one without an execute bit gets it, as Windows knows none)
// stored under its Windows name, such as C:\Program Files\Gateway\nzentris.exe.
// The child runs on the same machine (ZENTRIS_MACHINE is set to its root)
// and receives its command line twice:
//  - argv[0] is the host path of the program, argv[1..] the arguments after
//    the program's name, split by the rules of CommandLineToArgv;
//  - ZENTRIS_COMMAND_LINE holds the whole Windows command line and
//    ZENTRIS_IMAGE_PATH the program's Windows path (UTF-8), which
//    GetCommandLine and GetModuleFileName read back. They are believed only
//    while they agree with argv, so a process started some other way does
//    not inherit its parent's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/status.h"
#include "platform/synchronization.h"

namespace platform {

// Creation flags.
inline constexpr std::uint32_t kDetachedProcess = 0x00000008;  // no console: standard streams go nowhere
inline constexpr std::uint32_t kCreateNewConsole = 0x00000010;
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

inline constexpr std::uint32_t kStillActive = 259;

// STARTUPINFOW, of which the system fills only the size; the other fields
// are zero.
struct StartupInfo {
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
  std::uint16_t showWindow = 0;
};

// The size a caller puts in StartupInfo::size: sizeof(STARTUPINFOA), the same
// as sizeof(STARTUPINFOW), in a 32-bit build (17 fields of 4 bytes: cb,
// three string pointers, the window's place and size, flags, and the
// handles; two 16-bit fields share one of them).
inline constexpr std::uint32_t kStartupInfoSize = 68;

struct ProcessInformation {
  Handle process = nullptr;
  Handle thread = nullptr;
  std::uint32_t processId = 0;
  std::uint32_t threadId = 0;
};

// CreateProcessW without security attributes, with the caller's current
// directory. Without an application name the first token of the command
// line names the program: a quoted token is taken whole; an unquoted one
// with blanks tries each prefix ending before a blank, shortest first (so
// C:\Program.exe wins over C:\Program Files\x.exe); ".exe" is appended to a
// name without extension; a name without a directory is looked for along
// the default search order of SearchPath. An application name is taken as
// it stands: no extension is added, and a name without a directory is in
// the current directory (it is not looked for along the search order).
// environment: nothing for the caller's, else a block "NAME=VALUE\0...\0\0".
// 2 when the program is missing (also when its directory is), 5 for a
// directory, 193 for a file that is not a host executable.
bool CreateProcess(std::optional<std::u16string_view> applicationName,
                   std::u16string& commandLine, bool inheritHandles,
                   std::uint32_t creationFlags, std::optional<std::u16string_view> environment,
                   const StartupInfo& startupInfo, ProcessInformation* processInformation);

// A process (or its thread) is signalled when it has ended: WaitForSingleObject
// (platform/synchronization.h) waits for that.

// kStillActive while it runs. A child ended by a signal reads as 128 + the
// signal's number.
bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode);
bool TerminateProcess(Handle process, std::uint32_t exitCode);
std::uint32_t GetCurrentProcessId();

// This process's Windows command line.
std::u16string GetCommandLine();
// The Windows path of the running program (GetModuleFileName(NULL)); empty
// when the program does not lie on a drive of this machine.
std::u16string GetModuleFileName();

// CommandLineToArgvW: splits a command line at blanks; double quotes group,
// 2n backslashes before a quote give n and the quote groups, 2n+1 give n and
// a literal quote; the first token ends at the first blank outside quotes
// and takes backslashes literally.
std::vector<std::u16string> CommandLineToArgv(std::u16string_view commandLine);

// One argument written so that CommandLineToArgv gives it back unchanged:
// as it stands without blanks or quotes, else quoted, with the backslashes
// before a quote and at the end doubled and each quote escaped.
std::u16string QuoteArgument(std::u16string_view argument);

}  // namespace platform
