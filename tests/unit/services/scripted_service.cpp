#include "scripted_service.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "toolkit/setup/message_sink.h"

namespace zentris::test {
namespace {

using platform::ScHandle;
using platform::ServiceStatus;

struct Run {
  ServiceScript script;
  std::vector<std::string> timeline;
  std::uint32_t now = 0;
  std::size_t nextQuery = 0;
  int queries = 0;
  setup::MessageFunction savedSink = nullptr;
};
Run* current = nullptr;

ScHandle const kManager = reinterpret_cast<ScHandle>(0x10);
ScHandle const kService = reinterpret_cast<ScHandle>(0x20);

void Note(const std::string& what) { current->timeline.push_back("@" + std::to_string(current->now) + " " + what); }

std::string Describe(const ServiceStatus& s) {
  return std::to_string(s.currentState) + "/" + std::to_string(s.checkPoint) + "/" + std::to_string(s.waitHint);
}

ScHandle OpenManager(std::optional<std::u16string_view>, std::optional<std::u16string_view>, std::uint32_t) {
  if (current->script.managerOpens) return kManager;
  platform::SetLastError(platform::kAccessDenied);
  return nullptr;
}

ScHandle OpenService(ScHandle manager, std::u16string_view, std::uint32_t) {
  EXPECT_EQ(manager, kManager);
  Note("open");
  if (current->script.serviceExists) return kService;
  platform::SetLastError(platform::kServiceDoesNotExist);
  return nullptr;
}

bool NextQuery(ServiceStatus* status) {
  const auto& answers = current->script.queries;
  ++current->queries;
  if (answers.empty()) {
    Note("query failed");
    platform::SetLastError(platform::kInvalidHandle);
    return false;
  }
  *status = answers[std::min(current->nextQuery++, answers.size() - 1)];
  Note("query -> " + Describe(*status));
  return true;
}

bool Query(ScHandle service, ServiceStatus* status) {
  EXPECT_EQ(service, kService);
  return NextQuery(status);
}

bool Control(ScHandle service, std::uint32_t control, ServiceStatus* status) {
  EXPECT_EQ(service, kService);
  const auto& script = current->script;
  if (control == platform::kServiceControlStop) {
    if (!script.stopReply) {
      Note("stop refused");
      platform::SetLastError(platform::kServiceNotActive);
      return false;
    }
    *status = *script.stopReply;
    Note("stop -> " + Describe(*status));
    return true;
  }
  EXPECT_EQ(control, platform::kServiceControlInterrogate);
  if (script.queries.empty() || script.queries.front().currentState == platform::kServiceStopped) {
    Note("interrogate refused");
    *status = Status(platform::kServiceStopped);
    platform::SetLastError(platform::kServiceNotActive);
    return false;
  }
  *status = script.queries.front();
  Note("interrogate -> " + Describe(*status));
  return true;
}

bool Start(ScHandle service, const std::vector<std::u16string>& arguments) {
  EXPECT_EQ(service, kService);
  EXPECT_TRUE(arguments.empty());
  Note(current->script.startAccepted ? "start" : "start refused");
  if (!current->script.startAccepted) platform::SetLastError(platform::kServiceAlreadyRunning);
  return current->script.startAccepted;
}

bool DisplayName(ScHandle manager, std::u16string_view, std::u16string* name, std::uint32_t* room) {
  EXPECT_EQ(manager, kManager);
  EXPECT_EQ(*room, 512u);
  *name = current->script.displayName;
  *room = static_cast<std::uint32_t>(name->size());
  return true;
}

bool Close(ScHandle handle) { return handle == kManager || handle == kService; }

ScHandle NoCreate(ScHandle, std::u16string_view, std::optional<std::u16string_view>, std::uint32_t, std::uint32_t,
                  std::uint32_t, std::uint32_t, std::u16string_view) {
  ADD_FAILURE() << "ServiceControl never creates a service";
  return nullptr;
}
bool NoChange(ScHandle, std::uint32_t, std::uint32_t, std::uint32_t, std::optional<std::u16string_view>,
              std::optional<std::u16string_view>) {
  ADD_FAILURE() << "ServiceControl never changes a configuration";
  return false;
}
bool NoDelete(ScHandle) {
  ADD_FAILURE() << "ServiceControl never deletes a service";
  return false;
}
bool NoQueryEx(ScHandle, platform::ServiceStatusProcess*) {
  ADD_FAILURE() << "unexpected QueryServiceStatusEx";
  return false;
}
bool NoConfig(ScHandle, platform::ServiceConfig*) {
  ADD_FAILURE() << "unexpected QueryServiceConfig";
  return false;
}

platform::ServiceOperations Scripted() {
  return {OpenManager, OpenService, NoCreate, NoChange,  NoDelete,    Start,
          Control,     Query,       NoQueryEx, NoConfig, DisplayName, Close};
}

platform::SystemTime Epoch() { return {}; }
void Sleep(std::uint32_t milliseconds) {
  Note("sleep " + std::to_string(milliseconds));
  current->now += milliseconds;
}
std::uint32_t Tick() { return current->now; }

void Record(int level, std::u16string_view format, std::initializer_list<setup::FormatArg> args) {
  Note("[" + std::to_string(level) + "] " + platform::WideToUtf8(setup::FormatText(format, args)));
}

Run* Begin(ServiceScript script) {
  EXPECT_EQ(current, nullptr);
  current = new Run{std::move(script), {}, 0, 0, 0, setup::MessageSink};
  setup::MessageSink = Record;
  return current;
}

}  // namespace

ServiceStatus Status(std::uint32_t state, std::uint32_t checkPoint, std::uint32_t waitHint) {
  ServiceStatus status;
  status.serviceType = platform::kServiceWin32OwnProcess;
  status.currentState = state;
  status.checkPoint = checkPoint;
  status.waitHint = waitHint;
  return status;
}

ScriptedService::ScriptedService(ServiceScript script)
    : services_((Begin(std::move(script)), Scripted())), clock_({Epoch, Sleep, Tick}) {}

ScriptedService::~ScriptedService() {
  setup::MessageSink = current->savedSink;
  delete current;
  current = nullptr;
}

const std::vector<std::string>& ScriptedService::Timeline() const { return current->timeline; }
int ScriptedService::Queries() const { return current->queries; }

}  // namespace zentris::test
