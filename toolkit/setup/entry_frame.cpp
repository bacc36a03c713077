#include "toolkit/setup/entry_frame.h"

#include <cstring>
#include <memory>

#include "platform/text.h"
#include "toolkit/package/run_record.h"
#include "toolkit/registry/registry_flush.h"
#include "toolkit/setup/setup_log.h"
#include "toolkit/setup/setup_run_lock.h"
#include "toolkit/setup/setup_status.h"

namespace setup {

std::int32_t RunEntryFrame(EntryPoint entry, const char* parameterText, HostCallback callback,
                           std::int32_t context, ConnectorGate gate) {
  std::int32_t result = kSetupOk;
  try {
    auto list = std::make_unique<ParamList>();
    RecordHost(callback, context);
    std::string_view text =
        parameterText ? std::string_view(parameterText, std::strlen(parameterText)) : std::string_view();
    list->Parse(platform::AnsiToWide(text));
    if (entry != EntryPoint::kRemove) list->ResolvePackagePath();
    OpenLog(list->Lookup(u"LogPath"));
    try {
      SetupRunLock oneRunAtATime;
      package::RunRecord record;  // finishes what a killed run left, then records this one
      result = gate(*list);
      // A run that reports success has its registry on the disk too.
      if (result == kSetupOk) FlushRegistry();
    } catch (const SetupStatus& status) {
      result = status.code;
    }
  } catch (...) {
    result = kUnexpectedFailure;
  }
  CloseLog();
  return result;
}

void AttachLibrary() {
  MessageSink = Message;
  Report(kLevelTrace, u"Install DLL Loaded");
}

void DetachLibrary() {
  Report(kLevelTrace, u"Install DLL Unloaded");
  CloseLog();
}

}  // namespace setup
