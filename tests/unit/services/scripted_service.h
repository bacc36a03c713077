// A scripted service behind the platform's service calls, and a driven clock:
// every call, sleep and message lands in one timeline stamped with the
// driven clock's milliseconds, so a test can compare the whole conversation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/test_seams.h"

namespace zentris::test {

struct ServiceScript {
  bool managerOpens = true;
  bool serviceExists = true;
  std::u16string displayName = u"Display of the service";
  // StartService: accepted, or refused with 1056 (already running).
  bool startAccepted = true;
  // The stop control: the status it hands back, or nothing for a refusal
  // with 1062 (not running).
  std::optional<platform::ServiceStatus> stopReply;
  // The interrogate control answers like the first query, or fails with
  // 1062 when that query says stopped.
  // QueryServiceStatus: the answers in turn, the last one repeating; none
  // at all makes every query fail.
  std::vector<platform::ServiceStatus> queries;
};

platform::ServiceStatus Status(std::uint32_t state, std::uint32_t checkPoint = 0, std::uint32_t waitHint = 0);

class ScriptedService {
 public:
  explicit ScriptedService(ServiceScript script);
  ~ScriptedService();
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  // "@MS what" lines: "@0 query -> 3/1/2000", "@2000 sleep 1000",
  // "@4000 [5] Service - ...".
  const std::vector<std::string>& Timeline() const;
  int Queries() const;

 private:
  platform::ScopedServices services_;
  platform::ScopedClock clock_;
};

}  // namespace zentris::test
