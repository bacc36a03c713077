// The refused deletion of a service is a flag of its row in system.db,
// which DeleteService reads.
#include "machine_admin/service_settings.h"
#include "services/service_failure.h"
#include "services/service_store.h"

namespace platform::posix {

bool SetServiceDeletionRefused(std::u16string_view name, bool refused) {
  return GuardService(false, [&] {
    InTransaction(TransactionKind::kWrite, [&](Database& db) {
      auto record = CurrentService(db, name);
      if (!record) FailService(kServiceDoesNotExist);
      record->row.deletionRefused = refused;
      SaveRow(db, record->row);
    });
    return true;
  });
}

}  // namespace platform::posix
