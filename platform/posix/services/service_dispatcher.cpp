// The service side on the emulated machine: a program started by
// StartService finds its start through the token in its environment, runs
// ServiceMain on a thread of its own, and polls system.db for the controls
// sent to it, calling its handler on the dispatcher's thread as Win32 does.
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services.h"
#include "platform/text.h"
#include "service_failure.h"
#include "service_store.h"

namespace platform::posix {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct Dispatcher {
  std::mutex mutex;
  std::condition_variable changed;
  bool active = false;
  bool stopped = false;
  std::u16string serviceName;
  std::string folded;
  std::int64_t token = 0;
  HandlerFunction handler = nullptr;
};

// The one service a service program runs: process state.
Dispatcher& TheDispatcher() {
  static Dispatcher dispatcher;
  return dispatcher;
}

// The status handle is the dispatcher itself: one service per process.
ServiceStatusHandle StatusHandle() { return &TheDispatcher(); }

std::optional<std::int64_t> StartToken() {
  const char* text = getenv(kServiceStartVariable);
  if (!text) return std::nullopt;
  std::string_view view(text);
  std::int64_t token = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), token);
  if (error != std::errc() || end != view.data() + view.size() || token <= 0) return std::nullopt;
  return token;
}

std::optional<ServiceRow> RowOfToken(Database& db, std::int64_t token) {
  Statement select(db, "SELECT name FROM service_state WHERE start_token = ?1");
  select.Bind(1, token);
  if (!select.Step()) return std::nullopt;
  auto record = CurrentService(db, Utf8ToWide(select.Text(0)));
  if (!record || record->row.startToken != token) return std::nullopt;
  return record->row;
}

// Claims the start: from now on the service is this process's.
ServiceRow Connect(std::int64_t token) {
  ServiceRow claimed;
  InTransaction(TransactionKind::kWrite, [&](Database& db) {
    auto row = RowOfToken(db, token);
    if (!row || row->connected || row->state != kServiceStartPending) {
      FailService(kFailedServiceControllerConnect);
    }
    row->connected = true;
    row->process = CurrentProcessIdentity();
    SaveRow(db, *row);
    claimed = *row;
  });
  return claimed;
}

// The control waiting for this service, if any: its sequence and code.
std::optional<std::pair<std::int64_t, std::uint32_t>> PendingControl(const Dispatcher& d, bool& gone) {
  std::optional<std::pair<std::int64_t, std::uint32_t>> pending;
  InTransaction(TransactionKind::kRead, [&](Database& db) {
    auto row = PeekRow(db, d.token);
    gone = !row;
    if (row && row->controlSequence > row->controlAnswered) {
      pending.emplace(row->controlSequence, row->controlCode);
    }
  });
  return pending;
}

void Answer(const Dispatcher& d, std::int64_t sequence) {
  InTransaction(TransactionKind::kWrite, [&](Database& db) {
    auto row = RowOfToken(db, d.token);
    if (!row) return;
    row->controlAnswered = sequence;
    SaveRow(db, *row);
  });
}

void DeliverControls(Dispatcher& d) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(d.mutex);
      d.changed.wait_for(lock, kPollInterval, [&] { return d.stopped; });
      if (d.stopped) return;
    }
    bool gone = false;
    auto pending = PendingControl(d, gone);
    // The service was removed behind its back: nobody can control it any more.
    if (gone) return;
    if (!pending) continue;
    HandlerFunction handler;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      handler = d.handler;
    }
    if (handler) handler(pending->second);
    Answer(d, pending->first);
  }
}

}  // namespace

}  // namespace platform::posix

namespace platform {

using posix::Dispatcher;
using posix::TheDispatcher;

bool StartServiceCtrlDispatcher(const ServiceTableEntry& entry) {
  Dispatcher& d = TheDispatcher();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.active) {
      SetLastError(kServiceAlreadyRunning);
      return false;
    }
  }
  if (!entry.serviceMain) {
    SetLastError(kInvalidParameter);
    return false;
  }
  auto token = posix::StartToken();
  if (!token) {
    SetLastError(kFailedServiceControllerConnect);
    return false;
  }
  auto row = posix::GuardService(std::optional<posix::ServiceRow>(), [&] {
    return std::optional<posix::ServiceRow>(posix::Connect(*token));
  });
  if (!row) return false;
  // Programs this service starts are not its start.
  unsetenv(posix::kServiceStartVariable);
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.active = true;
    d.stopped = false;
    d.serviceName = row->name;
    d.folded = row->folded;
    d.token = *token;
    d.handler = nullptr;
  }
  std::thread(entry.serviceMain, row->startArguments).detach();
  bool delivered = posix::GuardService(false, [&] {
    posix::DeliverControls(d);
    return true;
  });
  std::lock_guard<std::mutex> lock(d.mutex);
  d.active = false;
  return delivered;
}

ServiceStatusHandle RegisterServiceCtrlHandler(std::u16string_view, HandlerFunction handler) {
  // One service per process: the name is not checked, as Win32 does not for
  // a service of its own process.
  Dispatcher& d = TheDispatcher();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.active) {
    SetLastError(kFailedServiceControllerConnect);
    return nullptr;
  }
  d.handler = handler;
  return posix::StatusHandle();
}

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  Dispatcher& d = TheDispatcher();
  std::int64_t token = 0;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (handle != posix::StatusHandle() || !d.active || d.stopped || !d.handler) {
      SetLastError(kInvalidHandle);
      return false;
    }
    token = d.token;
  }
  if (status.currentState < kServiceStopped || status.currentState > kServicePaused) {
    SetLastError(kInvalidParameter);
    return false;
  }
  bool stopped = status.currentState == kServiceStopped;
  bool reported = posix::GuardService(false, [&] {
    posix::InTransaction(posix::TransactionKind::kWrite, [&](posix::Database& db) {
      auto row = posix::RowOfToken(db, token);
      if (!row) posix::FailService(kInvalidHandle);
      row->state = status.currentState;
      row->controlsAccepted = stopped ? 0 : status.controlsAccepted;
      row->exitCode = status.win32ExitCode;
      row->specificExitCode = status.serviceSpecificExitCode;
      row->checkPoint = status.checkPoint;
      row->waitHint = status.waitHint;
      row->process = stopped ? posix::ProcessIdentity{} : posix::CurrentProcessIdentity();
      posix::SaveRow(db, *row);
      posix::RemoveIfReleased(db, *row);
    });
    return true;
  });
  if (reported && stopped) {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stopped = true;
    d.changed.notify_all();
  }
  return reported;
}

}  // namespace platform
