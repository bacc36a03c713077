#include "toolkit/files/run_process.h"

#include "platform/process.h"
#include "toolkit/setup/message_sink.h"

namespace files {
namespace {

constexpr int kEndNotObserved = 110;

}  // namespace

int RunProcess(const std::u16string& commandLine, int wait) {
  setup::Report(setup::kLevelDetail, u"Executing %s", commandLine);
  platform::StartupInfo startup;
  startup.size = platform::kStartupInfoSize;
  platform::ProcessInformation process;
  // The platform may write into the command line, so it gets a copy of its own.
  std::u16string buffer = commandLine;
  if (!platform::CreateProcess(std::nullopt, buffer, true, platform::kDetachedProcess, std::nullopt,
                               startup, &process)) {
    platform::Status status = platform::GetLastError();
    setup::Report(setup::kLevelDetail, u"Unable to execute %s - %d", commandLine, status);
    return static_cast<int>(status);
  }
  platform::CloseHandle(process.thread);
  int result = 0;
  if (wait) {
    std::uint32_t exitCode = 0;
    if (platform::WaitForSingleObject(process.process, platform::kInfinite) != platform::kWaitObject0 ||
        !platform::GetExitCodeProcess(process.process, &exitCode)) {
      result = kEndNotObserved;
    } else {
      result = static_cast<int>(exitCode);
    }
    setup::Report(setup::kLevelDetail, u"Process returns: %d", result);
  } else {
    setup::Report(setup::kLevelTrace, u"Process started okay");
  }
  platform::CloseHandle(process.process);
  return result;
}

}  // namespace files
