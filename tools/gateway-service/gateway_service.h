// The gateway as a service: reports start pending and then running, and on
// a stop control stop pending with advancing checkpoints, then stopped, at
// the pace its settings ask for.
#pragma once

namespace gateway {

// Connects to the service control manager and runs the service until it has
// stopped. The exit code for the process, or nothing when the program was
// not started as a service.
struct ServiceRunResult {
  bool started;
  int exitCode;
};
ServiceRunResult RunAsService();

}  // namespace gateway
