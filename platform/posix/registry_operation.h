// The frame of one registry operation: a transaction on the machine's
// database, failures of the database turned into the registry's status codes.
#pragma once

#include <new>

#include "platform/registry.h"
#include "registry_handles.h"
#include "registry_store.h"
#include "system_db.h"

namespace platform::posix::registry {

// Thrown to undo a write transaction that ends in a failure status.
struct Refused {
  Status status;
};

// Runs `body(db)`, which returns a status, in one transaction; a write that
// ends in a failure status is undone.
template <typename Body>
Status Guarded(TransactionKind kind, Body&& body) {
  try {
    RegistryDatabase();
    InTransaction(kind, [&](Database& db) {
      Status status = body(db);
      if (status != kSuccess) throw Refused{status};
    });
    return kSuccess;
  } catch (const Refused& refused) {
    return refused.status;
  } catch (const DatabaseError& e) {
    NoteDatabaseProblem(e.what());
    return e.AsStatus();
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
}

// The key of an open handle, checked for the rights the operation needs.
Status Resolve(Database& db, KeyHandle handle, std::uint32_t needed, KeyId* key);

}  // namespace platform::posix::registry
