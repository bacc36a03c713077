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

std::optional<std::string> HoldServicesStopped(const DatabaseFile& copy, std::vector<std::u16string>& wereRunning,
                                               const std::vector<std::u16string>* recordedRunning) {
  wereRunning.clear();
  if (!copy.HasTable("service_state")) return std::nullopt;
  if (auto problem = copy.Execute("BEGIN IMMEDIATE")) return problem;
  std::optional<std::string> problem;
  sqlite3_stmt* stop = nullptr;
  // A service whose process still ran ends cleanly; one whose process had
  // gone unseen reads as the original machine reads it.
  if (sqlite3_prepare_v2(copy.Raw(),
                         "UPDATE service_state SET state = ?2, exit_code = ?3, specific_exit_code = 0"
                         " WHERE folded = ?1",
                         -1, &stop, nullptr) != SQLITE_OK) {
    problem = copy.Path() + ": " + sqlite3_errmsg(copy.Raw());
  }
  for (auto service : ActiveServices(copy)) {
    if (problem) break;
    if (recordedRunning) {
      service.alive = std::any_of(recordedRunning->begin(), recordedRunning->end(),
                                  [&](const std::u16string& name) { return EqualsIgnoreCase(name, service.name); });
    }
    if (service.alive) wereRunning.push_back(service.name);
    sqlite3_reset(stop);
    sqlite3_bind_text(stop, 1, service.folded.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stop, 2, kServiceStopped);
    sqlite3_bind_int64(stop, 3, service.alive ? 0 : static_cast<sqlite3_int64>(kProcessAborted));
    if (sqlite3_step(stop) != SQLITE_DONE) problem = copy.Path() + ": " + sqlite3_errmsg(copy.Raw());
  }
  sqlite3_finalize(stop);
  if (!problem) {
    problem = copy.Execute(
        "UPDATE service_state SET controls_accepted = 0, checkpoint = 0, wait_hint = 0, pid = 0,"
        " pid_start = 0, connected = 0, control_answered = control_sequence");
  }
  if (!problem && copy.HasTable("service_handles")) problem = copy.Execute("DELETE FROM service_handles");
  if (!problem) problem = copy.Execute("COMMIT");
  if (problem) copy.Execute("ROLLBACK");
  return problem;
}

}  // namespace platform::posix::machine_copy
