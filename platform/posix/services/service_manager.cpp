// The controlling side of the service control manager on the emulated
// machine. There is no daemon: every call does its part in system.db, and a
// start runs the service's program as a process of its own.
#include <chrono>
#include <random>
#include <thread>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "real_calls.h"
#include "service_failure.h"
#include "service_handles.h"
#include "service_store.h"

extern char** environ;

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// Win32's SCM gives a program this long to connect, and a handler this long
// to return from a control.
constexpr auto kConnectTimeout = std::chrono::seconds(30);
constexpr auto kControlTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr std::uint32_t kPollMs = 5;
// What a service reads as until its program reports for the first time.
constexpr std::uint32_t kStartWaitHint = 2000;
constexpr std::size_t kMaxNameLength = 256;

void InWriteTransaction(const std::function<void(Database&)>& body) {
  InTransaction(TransactionKind::kWrite, body);
}

std::uint32_t Granted(std::uint32_t desired, std::uint32_t all) {
  return (desired & (kGenericAll | kMaximumAllowed)) ? all : desired;
}

// The open manager of a handle with the access needed; fails otherwise.
ScObject RequireManager(ScHandle handle, std::uint32_t needed) {
  auto object = FindScObject(handle);
  if (!object || !object->manager) FailService(kInvalidHandle);
  if ((object->access & needed) != needed) FailService(kAccessDenied);
  return *object;
}

// The open service of a handle with the access needed; fails otherwise.
ScObject RequireService(ScHandle handle, std::uint32_t needed) {
  auto object = FindScObject(handle);
  if (!object || object->manager) FailService(kInvalidHandle);
  if ((object->access & needed) != needed) FailService(kAccessDenied);
  return *object;
}

void CheckName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name.find_first_of(u"\\/") != name.npos) {
    FailService(kInvalidName);
  }
}

// The record of a service that still exists; fails otherwise.
ServiceRecord RequireRecord(Database& db, const ScObject& service) {
  auto record = CurrentService(db, service.serviceName);
  if (!record) FailService(kServiceDoesNotExist);
  return *record;
}

ServiceStatus StatusOf(const ServiceRecord& record) {
  ServiceStatus status;
  status.serviceType = record.config.type;
  status.currentState = record.row.state;
  status.controlsAccepted = record.row.controlsAccepted;
  status.win32ExitCode = record.row.exitCode;
  status.serviceSpecificExitCode = record.row.specificExitCode;
  status.checkPoint = record.row.checkPoint;
  status.waitHint = record.row.waitHint;
  return status;
}

std::u16string DisplayNameOf(const ServiceRecord& record) {
  return record.config.displayName.value_or(record.row.name);
}

bool ValidType(std::uint32_t type) {
  std::uint32_t process = type & ~kServiceInteractiveProcess;
  if (process == kServiceWin32OwnProcess || process == kServiceWin32ShareProcess) return true;
  return type == kServiceKernelDriver || type == kServiceFileSystemDriver;
}

bool ValidStart(std::uint32_t type, std::uint32_t start) {
  if (start > kServiceDisabledStart) return false;
  // Only drivers load at boot or with the system.
  bool driver = type == kServiceKernelDriver || type == kServiceFileSystemDriver;
  return driver || start >= kServiceAutoStart;
}

// A display name must name no other service, neither as its name nor as its
// display name; nor may a new service's name be another's display name.
void CheckUnique(std::u16string_view name, std::u16string_view displayName) {
  for (const auto& other : InstalledServiceNames()) {
    if (EqualsIgnoreCase(other, name)) continue;
    auto config = ReadServiceConfig(other);
    std::u16string otherDisplay = config && config->displayName ? *config->displayName : other;
    if (EqualsIgnoreCase(other, displayName) || EqualsIgnoreCase(otherDisplay, displayName) ||
        EqualsIgnoreCase(otherDisplay, name)) {
      FailService(kDuplicateServiceName);
    }
  }
}

std::int64_t NewStartToken() {
  std::random_device random;
  std::uniform_int_distribution<std::int64_t> tokens(1, INT64_MAX);
  return tokens(random);
}

// The caller's environment with the token that lets the new program find its
// start: CreateProcess takes a whole block or none.
std::u16string EnvironmentWithToken(std::int64_t token) {
  std::u16string block;
  std::string prefix = std::string(kServiceStartVariable) + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.substr(0, prefix.size()) == prefix) continue;
    block += Utf8ToWide(text);
    block.push_back(u'\0');
  }
  block += Utf8ToWide(prefix + std::to_string(token));
  block.push_back(u'\0');
  block.push_back(u'\0');
  return block;
}

// Ends the start that `token` stands for, unless another has taken over.
void EndStart(std::u16string_view name, std::int64_t token, std::uint32_t exitCode) {
  InWriteTransaction([&](Database& db) {
    auto record = CurrentService(db, name);
    if (!record || record->row.startToken != token || record->row.connected) return;
    record->row.state = kServiceStopped;
    record->row.exitCode = exitCode;
    record->row.checkPoint = 0;
    record->row.waitHint = 0;
    record->row.process = {};
    SaveRow(db, record->row);
    RemoveIfReleased(db, record->row);
  });
}

bool Connected(std::int64_t token) {
  bool connected = false;
  InTransaction(TransactionKind::kRead, [&](Database& db) {
    auto row = PeekRow(db, token);
    connected = row && row->connected;
  });
  return connected;
}

// Waits until the program of this start has connected its dispatcher.
void AwaitConnection(std::u16string_view name, std::int64_t token, Handle process) {
  auto deadline = Clock::now() + kConnectTimeout;
  while (!Connected(token)) {
    if (WaitForSingleObject(process, kPollMs) == kWaitObject0) {
      // It may have connected and ended in between: look once more.
      if (Connected(token)) return;
      EndStart(name, token, kServiceRequestTimeout);
      FailService(kServiceRequestTimeout);
    }
    if (Clock::now() > deadline) {
      TerminateProcess(process, kServiceRequestTimeout);
      EndStart(name, token, kServiceRequestTimeout);
      FailService(kServiceRequestTimeout);
    }
  }
}

std::uint32_t RightFor(std::uint32_t control) {
  switch (control) {
    case kServiceControlStop:
      return kServiceStop;
    case kServiceControlPause:
    case kServiceControlContinue:
    case 6:   // SERVICE_CONTROL_PARAMCHANGE
    case 7:   // SERVICE_CONTROL_NETBINDADD
    case 8:   // SERVICE_CONTROL_NETBINDREMOVE
    case 9:   // SERVICE_CONTROL_NETBINDENABLE
    case 10:  // SERVICE_CONTROL_NETBINDDISABLE
      return kServicePauseContinue;
    case kServiceControlInterrogate:
      return kServiceInterrogate;
    default:
      return control >= 128 && control <= 255 ? kServiceUserDefinedControl : 0;
  }
}

bool Accepts(std::uint32_t controlsAccepted, std::uint32_t control) {
  switch (control) {
    case kServiceControlStop:
      return controlsAccepted & kServiceAcceptStop;
    case kServiceControlPause:
    case kServiceControlContinue:
      return controlsAccepted & kServiceAcceptPauseContinue;
    default:
      return true;
  }
}

// ---- The operations --------------------------------------------------------

ScHandle PosixOpenSCManager(std::optional<std::u16string_view> machineName,
                            std::optional<std::u16string_view> databaseName, std::uint32_t access) {
  return GuardService<ScHandle>(nullptr, [&] {
    if (machineName && !machineName->empty()) FailService(kBadNetPath);
    if (databaseName && !EqualsIgnoreCase(*databaseName, u"ServicesActive")) {
      FailService(kDatabaseDoesNotExist);
    }
    return AddScObject({true, Granted(access, kScManagerAllAccess), u"", 0});
  });
}

ScHandle PosixOpenService(ScHandle manager, std::u16string_view name, std::uint32_t access) {
  return GuardService<ScHandle>(nullptr, [&] {
    RequireManager(manager, 0);
    CheckName(name);
    ScObject service{false, Granted(access, kServiceAllAccess), u"", 0};
    InWriteTransaction([&](Database& db) {
      auto record = CurrentService(db, name);
      if (!record) FailService(kServiceDoesNotExist);
      service.serviceName = record->row.name;
      service.handleRow = AddHandleRow(db, record->row.name);
    });
    return AddScObject(service);
  });
}

ScHandle PosixCreateService(ScHandle manager, std::u16string_view name,
                            std::optional<std::u16string_view> displayName, std::uint32_t access,
                            std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, std::u16string_view binaryPathName) {
  return GuardService<ScHandle>(nullptr, [&] {
    RequireManager(manager, kScManagerCreateService);
    CheckName(name);
    if (!ValidType(serviceType) || !ValidStart(serviceType, startType) ||
        errorControl > kServiceErrorCritical || binaryPathName.empty()) {
      FailService(kInvalidParameter);
    }
    if (displayName && displayName->size() > kMaxNameLength) FailService(kInvalidName);
    ScObject service{false, Granted(access, kServiceAllAccess), std::u16string(name), 0};
    InWriteTransaction([&](Database& db) {
      if (auto existing = CurrentService(db, name)) {
        FailService(existing->row.markedForDelete ? kServiceMarkedForDelete : kServiceExists);
      }
      CheckUnique(name, displayName.value_or(name));
      StoredServiceConfig config;
      config.type = serviceType;
      config.start = startType;
      config.errorControl = errorControl;
      config.imagePath = binaryPathName;
      if (displayName) config.displayName = std::u16string(*displayName);
      config.objectName = u"LocalSystem";
      WriteServiceConfig(name, config);
      ServiceRow row;
      row.folded = FoldedServiceName(name);
      row.name = name;
      row.exitCode = kServiceNeverStarted;  // what Windows reports until the first start
      SaveRow(db, row);
      service.handleRow = AddHandleRow(db, name);
    });
    return AddScObject(service);
  });
}

bool PosixChangeServiceConfig(ScHandle handle, std::uint32_t serviceType, std::uint32_t startType,
                              std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                              std::optional<std::u16string_view> displayName) {
  return GuardService(false, [&] {
    auto service = RequireService(handle, kServiceChangeConfig);
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      if (record.row.markedForDelete) FailService(kServiceMarkedForDelete);
      auto& config = record.config;
      if (serviceType != kServiceNoChange) config.type = serviceType;
      if (startType != kServiceNoChange) config.start = startType;
      if (errorControl != kServiceNoChange) config.errorControl = errorControl;
      if (!ValidType(config.type) || !ValidStart(config.type, config.start) ||
          config.errorControl > kServiceErrorCritical || (binaryPathName && binaryPathName->empty())) {
        FailService(kInvalidParameter);
      }
      if (binaryPathName) config.imagePath = *binaryPathName;
      if (displayName) {
        if (displayName->size() > kMaxNameLength) FailService(kInvalidName);
        CheckUnique(record.row.name, *displayName);
        config.displayName = std::u16string(*displayName);
      }
      WriteServiceConfig(record.row.name, config);
    });
    return true;
  });
}

bool PosixDeleteService(ScHandle handle) {
  return GuardService(false, [&] {
    auto service = RequireService(handle, kServiceDeleteRight);
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      if (record.row.markedForDelete) FailService(kServiceMarkedForDelete);
      if (record.row.deletionRefused) FailService(kAccessDenied);
      record.row.markedForDelete = true;
      SaveRow(db, record.row);
    });
    return true;
  });
}

bool PosixStartService(ScHandle handle, const std::vector<std::u16string>& arguments) {
  return GuardService(false, [&] {
    auto service = RequireService(handle, kServiceStart);
    std::u16string commandLine;
    std::int64_t token = NewStartToken();
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      if (record.row.markedForDelete) FailService(kServiceMarkedForDelete);
      if (record.config.start == kServiceDisabledStart) FailService(kServiceDisabled);
      if (record.row.state != kServiceStopped) FailService(kServiceAlreadyRunning);
      auto& row = record.row;
      row.state = kServiceStartPending;
      row.controlsAccepted = 0;
      row.exitCode = 0;
      row.specificExitCode = 0;
      row.checkPoint = 0;
      row.waitHint = kStartWaitHint;
      // Until the program has connected, this process answers for the start.
      row.process = CurrentProcessIdentity();
      row.startToken = token;
      row.connected = false;
      row.startArguments = {row.name};
      row.startArguments.insert(row.startArguments.end(), arguments.begin(), arguments.end());
      row.controlAnswered = row.controlSequence;
      SaveRow(db, row);
      commandLine = record.config.imagePath;
    });

    std::u16string environment = EnvironmentWithToken(token);
    StartupInfo startup;
    startup.size = kStartupInfoSize;
    ProcessInformation started;
    if (!CreateProcess(std::nullopt, commandLine, false, kDetachedProcess, environment, startup, &started)) {
      Status status = GetLastError();
      EndStart(service.serviceName, token, status);
      FailService(status);
    }
    UniqueObjectHandle process(started.process);
    UniqueObjectHandle thread(started.thread);
    if (auto child = IdentityOf(started.processId)) {
      InWriteTransaction([&](Database& db) {
        auto record = CurrentService(db, service.serviceName);
        if (!record || record->row.startToken != token || record->row.connected) return;
        record->row.process = *child;
        SaveRow(db, record->row);
      });
    }
    AwaitConnection(service.serviceName, token, process.Get());
    return true;
  });
}

bool PosixControlService(ScHandle handle, std::uint32_t control, ServiceStatus* status) {
  return GuardService(false, [&] {
    // A code ControlService does not define (0, SHUTDOWN, 11-127, above 255)
    // is "undefined": 87.
    std::uint32_t right = RightFor(control);
    if (right == 0) FailService(kInvalidParameter);
    auto service = RequireService(handle, right);
    std::int64_t sequence = 0;
    std::int64_t token = 0;
    Status refusal = kSuccess;
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      if (status) *status = StatusOf(record);
      auto& row = record.row;
      if (row.state == kServiceStopped) {
        refusal = kServiceNotActive;
      } else if (!row.connected || row.state == kServiceStartPending || row.state == kServiceStopPending) {
        refusal = kServiceCannotAcceptControl;
      } else if (!Accepts(row.controlsAccepted, control)) {
        refusal = kInvalidServiceControl;
      } else {
        row.controlSequence += 1;
        row.controlCode = control;
        SaveRow(db, row);
        sequence = row.controlSequence;
        token = row.startToken;
      }
    });
    // Refused with the status filled in, as Win32 does for these three.
    if (refusal != kSuccess) FailService(refusal);

    auto deadline = Clock::now() + kControlTimeout;
    for (;;) {
      std::this_thread::sleep_for(kPollInterval);
      std::optional<ServiceRow> row;
      InTransaction(TransactionKind::kRead, [&](Database& db) { row = PeekRow(db, token); });
      // Answered, or stopped by the handler before it could be answered.
      if (row && (row->controlAnswered >= sequence || row->state == kServiceStopped)) break;
      // The process ended before its handler returned.
      if (!row || !IsAlive(row->process)) FailService(kServiceNotActive);
      if (Clock::now() > deadline) FailService(kServiceRequestTimeout);
    }
    if (status) {
      InWriteTransaction([&](Database& db) { *status = StatusOf(RequireRecord(db, service)); });
    }
    return true;
  });
}

bool PosixQueryServiceStatusEx(ScHandle handle, ServiceStatusProcess* status) {
  return GuardService(false, [&] {
    auto service = RequireService(handle, kServiceQueryStatus);
    if (!status) FailService(kInvalidParameter);
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      status->status = StatusOf(record);
      bool runs = record.row.connected && record.row.state != kServiceStopped;
      status->processId = runs ? static_cast<std::uint32_t>(record.row.process.pid) : 0;
      status->serviceFlags = 0;
    });
    return true;
  });
}

bool PosixQueryServiceStatus(ScHandle handle, ServiceStatus* status) {
  ServiceStatusProcess full;
  if (!status) {
    SetLastError(kInvalidParameter);
    return false;
  }
  if (!PosixQueryServiceStatusEx(handle, &full)) return false;
  *status = full.status;
  return true;
}

bool PosixQueryServiceConfig(ScHandle handle, ServiceConfig* config) {
  return GuardService(false, [&] {
    auto service = RequireService(handle, kServiceQueryConfig);
    if (!config) FailService(kInvalidParameter);
    InWriteTransaction([&](Database& db) {
      auto record = RequireRecord(db, service);
      config->serviceType = record.config.type;
      config->startType = record.config.start;
      config->errorControl = record.config.errorControl;
      config->binaryPathName = record.config.imagePath;
      config->loadOrderGroup = record.config.group;
      config->tagId = record.config.tag;
      config->dependencies = record.config.dependencies;
      config->serviceStartName = record.config.objectName;
      config->displayName = DisplayNameOf(record);
    });
    return true;
  });
}

bool PosixGetServiceDisplayName(ScHandle manager, std::u16string_view name, std::u16string* displayName,
                                std::uint32_t* bufferChars) {
  return GuardService(false, [&] {
    RequireManager(manager, 0);
    if (!displayName || !bufferChars) FailService(kInvalidParameter);
    CheckName(name);
    std::u16string text;
    InWriteTransaction([&](Database& db) {
      auto record = CurrentService(db, name);
      if (!record) FailService(kServiceDoesNotExist);
      text = DisplayNameOf(*record);
    });
    bool fits = *bufferChars > text.size();
    *bufferChars = static_cast<std::uint32_t>(text.size());
    if (!fits) FailService(kInsufficientBuffer);
    *displayName = text;
    return true;
  });
}

bool PosixCloseServiceHandle(ScHandle handle) {
  auto object = RemoveScObject(handle);
  if (!object) {
    SetLastError(kInvalidHandle);
    return false;
  }
  if (object->manager) return true;
  // The last handle of a service marked for deletion lets it go.
  return GuardService(false, [&] {
    InWriteTransaction([&](Database& db) {
      RemoveHandleRow(db, object->handleRow);
      CurrentService(db, object->serviceName);
    });
    return true;
  });
}

}  // namespace
}  // namespace platform::posix

// The calls of the controlling side, as the platform makes them.
namespace platform::real {

ScHandle OpenSCManager(std::optional<std::u16string_view> machineName, std::optional<std::u16string_view> databaseName,
                       std::uint32_t desiredAccess) {
  return posix::PosixOpenSCManager(machineName, databaseName, desiredAccess);
}

ScHandle OpenService(ScHandle manager, std::u16string_view serviceName, std::uint32_t desiredAccess) {
  return posix::PosixOpenService(manager, serviceName, desiredAccess);
}

ScHandle CreateService(ScHandle manager, std::u16string_view serviceName,
                       std::optional<std::u16string_view> displayName, std::uint32_t desiredAccess,
                       std::uint32_t serviceType, std::uint32_t startType, std::uint32_t errorControl,
                       std::u16string_view binaryPathName) {
  return posix::PosixCreateService(manager, serviceName, displayName, desiredAccess, serviceType, startType,
                                   errorControl, binaryPathName);
}

bool ChangeServiceConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                         std::uint32_t errorControl, std::optional<std::u16string_view> binaryPathName,
                         std::optional<std::u16string_view> displayName) {
  return posix::PosixChangeServiceConfig(service, serviceType, startType, errorControl, binaryPathName, displayName);
}

bool DeleteService(ScHandle service) { return posix::PosixDeleteService(service); }

bool StartService(ScHandle service, const std::vector<std::u16string>& arguments) {
  return posix::PosixStartService(service, arguments);
}

bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
  return posix::PosixControlService(service, control, status);
}

bool QueryServiceStatus(ScHandle service, ServiceStatus* status) {
  return posix::PosixQueryServiceStatus(service, status);
}

bool QueryServiceStatusEx(ScHandle service, ServiceStatusProcess* status) {
  return posix::PosixQueryServiceStatusEx(service, status);
}

bool QueryServiceConfig(ScHandle service, ServiceConfig* config) {
  return posix::PosixQueryServiceConfig(service, config);
}

bool GetServiceDisplayName(ScHandle manager, std::u16string_view serviceName, std::u16string* displayName,
                           std::uint32_t* bufferChars) {
  return posix::PosixGetServiceDisplayName(manager, serviceName, displayName, bufferChars);
}

bool CloseServiceHandle(ScHandle handle) { return posix::PosixCloseServiceHandle(handle); }

}  // namespace platform::real
