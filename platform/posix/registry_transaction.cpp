#include "machine_admin/registry_transaction.h"

#include "registry_operation.h"

namespace platform::posix {

Status InRegistryTransaction(const std::function<Status()>& calls) {
  return registry::Guarded(TransactionKind::kWrite, [&](Database&) { return calls(); });
}

}  // namespace platform::posix
