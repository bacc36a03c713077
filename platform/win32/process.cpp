// Processes through kernel32: CreateProcessW, waiting, exit codes.
#include "platform/process.h"
#include "file_fault.h"
#include "win32/windows_include.h"

namespace platform {

bool CreateProcess(std::optional<std::u16string_view> applicationName, std::u16string& commandLine,
                   bool inheritHandles, std::uint32_t creationFlags,
                   std::optional<std::u16string_view> environment, const StartupInfo& startupInfo,
                   ProcessInformation* processInformation) {
  if (FileOperationFaulted(u"CreateProcess", commandLine)) return false;
  STARTUPINFOW startup{};
  startup.cb = startupInfo.size;
  startup.dwFlags = startupInfo.flags;
  startup.wShowWindow = startupInfo.showWindow;
  win32::WideZ application(applicationName.value_or(u""));
  std::u16string block(environment.value_or(u""));
  DWORD flags = creationFlags | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets the caller's buffer.
  BOOL ok = ::CreateProcessW(applicationName ? static_cast<LPCWSTR>(application) : nullptr,
                             reinterpret_cast<LPWSTR>(commandLine.data()), nullptr, nullptr,
                             inheritHandles, flags, environment ? block.data() : nullptr, nullptr,
                             &startup, &started);
  if (!ok) return false;
  if (processInformation) {
    processInformation->process = started.hProcess;
    processInformation->thread = started.hThread;
    processInformation->processId = started.dwProcessId;
    processInformation->threadId = started.dwThreadId;
  } else {
    ::CloseHandle(started.hProcess);
    ::CloseHandle(started.hThread);
  }
  return true;
}

bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return false;
  if (exitCode) *exitCode = code;
  return true;
}

bool TerminateProcess(Handle process, std::uint32_t exitCode) {
  return ::TerminateProcess(process, exitCode) != FALSE;
}

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

std::u16string GetCommandLine() { return win32::FromWide(::GetCommandLineW()); }

std::u16string GetModuleFileName() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(path.data()),
                                   static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
