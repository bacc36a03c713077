// How the posix service control manager leaves an operation: a thrown
// ServiceFailure rolls back the transaction it is in, and GuardService turns
// it (or a failure of the database) into the failed result and the last
// status.
#pragma once

#include <new>

#include "../system_db.h"
#include "platform/status.h"

namespace platform::posix {

struct ServiceFailure {
  Status status;
};

[[noreturn]] inline void FailService(Status status) { throw ServiceFailure{status}; }

void RequireServiceTables();

template <typename Result, typename Body>
Result GuardService(Result failed, Body&& body) {
  try {
    RequireServiceTables();
    return body();
  } catch (const ServiceFailure& failure) {
    SetLastError(failure.status);
  } catch (const DatabaseError& error) {
    NoteDatabaseProblem(error.what());
    SetLastError(error.AsStatus());
  } catch (const std::bad_alloc&) {
    SetLastError(kNotEnoughMemory);
  }
  return failed;
}

}  // namespace platform::posix
