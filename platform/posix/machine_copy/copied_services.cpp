#include "copied_services.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/services.h"
#include "platform/text.h"
#include "services/process_identity.h"

namespace platform::posix::machine_copy {
namespace {

struct ActiveService {
  std::string folded;
  std::u16string name;
  bool alive = false;
  std::uint32_t state = 0;
};

// Services in a state other than stopped, with whether their process lives.
std::vector<ActiveService> ActiveServices(const DatabaseFile& store) {
  std::vector<ActiveService> found;
  if (!store.HasTable("service_state")) return found;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(store.Raw(), "SELECT name, pid, pid_start, folded, state FROM service_state WHERE state != ?1", -1,
                         &stmt, nullptr) != SQLITE_OK) {
    return found;
  }
  sqlite3_bind_int64(stmt, 1, kServiceStopped);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    ProcessIdentity process{sqlite3_column_int64(stmt, 1), sqlite3_column_int64(stmt, 2)};
    const auto* folded = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
    found.push_back({folded ? folded : "", Utf8ToWide(name ? name : ""), process.pid != 0 && IsAlive(process),
                     static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 4))});
  }
  sqlite3_finalize(stmt);
  return found;
}

}  // namespace

std::vector<std::u16string> RunningServices(const DatabaseFile& store) {
  std::vector<std::u16string> names;
  for (const auto& service : ActiveServices(store)) {
    if (service.alive) names.push_back(service.name);
  }
  return names;
}

std::vector<std::u16string> PendingServices(const DatabaseFile& store) {
  std::vector<std::u16string> names;
  for (const auto& service : ActiveServices(store)) {
    bool pending = service.state == kServiceStartPending || service.state == kServiceStopPending ||
                   service.state == kServiceContinuePending || service.state == kServicePausePending;
    if (service.alive && pending) names.push_back(service.name);
  }
  return names;
}

Expected<void> HoldServicesStopped(const DatabaseFile& copy, std::vector<std::u16string>& wereRunning,
                                   const std::vector<std::u16string>* recordedRunning) {
  wereRunning.clear();
  if (!copy.HasTable("service_state")) return {};
  if (auto done = copy.Execute("BEGIN IMMEDIATE"); !done) return done.error();
  Expected<void> held;
  auto failed = [&] { return MachineError{copy.Path() + ": " + sqlite3_errmsg(copy.Raw())}; };
  sqlite3_stmt* stop = nullptr;
  // A service whose process still ran ends cleanly; one whose process had
  // gone unseen reads as the original machine reads it.
  if (sqlite3_prepare_v2(copy.Raw(),
                         "UPDATE service_state SET state = ?2, exit_code = ?3, specific_exit_code = 0"
                         " WHERE folded = ?1",
                         -1, &stop, nullptr) != SQLITE_OK) {
    held = failed();
  }
  for (auto service : ActiveServices(copy)) {
    if (!held) break;
    if (recordedRunning) {
      service.alive = std::any_of(recordedRunning->begin(), recordedRunning->end(),
                                  [&](const std::u16string& name) { return EqualsIgnoreCase(name, service.name); });
    }
    if (service.alive) wereRunning.push_back(service.name);
    sqlite3_reset(stop);
    sqlite3_bind_text(stop, 1, service.folded.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stop, 2, kServiceStopped);
    sqlite3_bind_int64(stop, 3, service.alive ? 0 : static_cast<sqlite3_int64>(kProcessAborted));
    if (sqlite3_step(stop) != SQLITE_DONE) held = failed();
  }
  sqlite3_finalize(stop);
  if (held) {
    held = copy.Execute(
        "UPDATE service_state SET controls_accepted = 0, checkpoint = 0, wait_hint = 0, pid = 0,"
        " pid_start = 0, connected = 0, control_answered = control_sequence");
  }
  if (held && copy.HasTable("service_handles")) held = copy.Execute("DELETE FROM service_handles");
  if (held) held = copy.Execute("COMMIT");
  if (!held) (void)copy.Execute("ROLLBACK");  // the failure that led here is the one to report
  return held;
}

}  // namespace platform::posix::machine_copy
