// The run-time side of the services in system.db: each service's state as its
// process last reported it, the process that runs it, the control waiting
// for it, whether it is marked for deletion; and the open service handles
// of every process, which keep a service marked for deletion alive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../system_db.h"
#include "process_identity.h"
#include "service_config.h"

namespace platform::posix {

// The environment variable through which a started program finds its start:
// it holds the start token of the service.
inline constexpr char kServiceStartVariable[] = "ZENTRIS_SERVICE_START";

struct ServiceRow {
  std::string folded;  // the name upper-cased: services compare without regard to case
  std::u16string name;
  std::uint32_t state = 1;  // stopped
  std::uint32_t controlsAccepted = 0;
  std::uint32_t exitCode = 0;
  std::uint32_t specificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
  // Who answers for the service: the process starting it until its program
  // has connected, then the program itself; pid 0 when nobody does.
  ProcessIdentity process;
  std::int64_t startToken = 0;  // tells one start of the service from the next
  bool connected = false;
  std::vector<std::u16string> startArguments;
  std::int64_t controlSequence = 0;  // the last control sent ...
  std::uint32_t controlCode = 0;
  std::int64_t controlAnswered = 0;  // ... and the last one the handler returned from
  bool markedForDelete = false;
  bool deletionRefused = false;
};

struct ServiceRecord {
  StoredServiceConfig config;
  ServiceRow row;
};

// Creates the tables; to be called before the first transaction that uses them.
void RequireServiceTables();

std::string FoldedServiceName(std::u16string_view name);

// The service as it stands now, inside a write transaction: a process that
// ended without reporting it leaves the service stopped (exit code 1067),
// and a service marked for deletion that is stopped and no longer held by
// any handle is removed. Nothing when there is no such service (any more).
std::optional<ServiceRecord> CurrentService(Database& db, std::u16string_view name);

// The row of one start of a service as it stands, without looking at its
// process: for the polls, which only read.
std::optional<ServiceRow> PeekRow(Database& db, std::int64_t startToken);

void SaveRow(Database& db, const ServiceRow& row);

// Removes the service when it is marked for deletion, stopped and held by no
// live handle. True when it has gone.
bool RemoveIfReleased(Database& db, const ServiceRow& row);

std::int64_t AddHandleRow(Database& db, std::u16string_view name);
void RemoveHandleRow(Database& db, std::int64_t id);

}  // namespace platform::posix
