// Puts a run's registry changes on the disk before the run reports success:
// the registry is written lazily otherwise, on Windows and on the emulated
// machine alike.
#pragma once

namespace setup {

// RegFlushKey of the hives a setup run writes: SOFTWARE (the connectors'
// configuration, the SharedDLLs counts) and SYSTEM (the services). A key
// that cannot be opened or flushed is passed over: the run's own writes
// already succeeded, and the hive is still written at its next flush.
void FlushRegistry();

}  // namespace setup
