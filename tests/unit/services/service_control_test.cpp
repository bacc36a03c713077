#include "toolkit/registry/service_control.h"

#include <gtest/gtest.h>

#include "scripted_service.h"

namespace setup {
namespace {

using platform::kServiceRunning;
using platform::kServiceStartPending;
using platform::kServiceStopped;
using platform::kServiceStopPending;
using zentris::test::ScriptedService;
using zentris::test::ServiceScript;
using zentris::test::Status;
using Timeline = std::vector<std::string>;

constexpr char kName[] = "KELDRIM.Quillex";

ServiceControl Gateway() { return ServiceControl(u"KELDRIM.Quillex", u"C:\\Gateway\\nzentris.exe", u"Quillex Gateway"); }

std::string Line(std::uint32_t at, const std::string& what) { return "@" + std::to_string(at) + " " + what; }

std::string Detail(std::uint32_t at, const std::string& text) { return Line(at, "[5] " + text); }

// The fixed wait of a stop: a query and a one-second sleep per second left.
void AppendPolls(Timeline& lines, std::uint32_t from, int seconds, const std::string& answer) {
  for (int i = 0; i < seconds; ++i) {
    lines.push_back(Line(from, "query -> " + answer));
    lines.push_back(Line(from, "sleep 1000"));
    from += 1000;
  }
}

// Scripts: queries answered in turn, a stop control's reply, refusals.
ServiceScript Answering(std::vector<platform::ServiceStatus> queries) {
  ServiceScript script;
  script.queries = std::move(queries);
  return script;
}
ServiceScript Stopping(platform::ServiceStatus reply, std::vector<platform::ServiceStatus> queries = {}) {
  ServiceScript script = Answering(std::move(queries));
  script.stopReply = reply;
  return script;
}
ServiceScript StartRefused() {
  ServiceScript script;
  script.startAccepted = false;
  return script;
}

struct Case {
  const char* title;
  ServiceScript script;
  int (*operation)(ServiceControl&);
  int result;
  Timeline timeline;
};

int StartIt(ServiceControl& s) { return s.Start(); }
int StopIt(ServiceControl& s) { return s.Stop(10); }

Timeline StallAfterTwoHints(bool stopsDuringWait) {
  std::string name = kName;
  Timeline lines = {
      Line(0, "open"),
      Line(0, "[10] Stopping Quillex Gateway"),
      Line(0, "stop -> 3/1/2000"),
      Line(0, "query -> 3/1/2000"),
      Line(0, "sleep 2000"),
      Line(2000, "query -> 3/2/2000"),
      Line(2000, "sleep 2000"),
      Line(4000, "query -> 3/2/2000"),
      Detail(4000, "Service - Stop Service '" + name + "' timed out (checkpoint 2, 2000 ms"),
      Detail(4000, "Service - Stop Service '" + name + "', waiting 6 seconds"),
  };
  if (stopsDuringWait) {
    AppendPolls(lines, 4000, 2, "3/2/2000");
    lines.push_back(Line(6000, "query -> 1/0/0"));
    lines.push_back(Detail(6000, "Service - Stopped service '" + name + "'"));
  } else {
    AppendPolls(lines, 4000, 6, "3/2/2000");
    lines.push_back(Detail(10000, "Service - Unable to stop service '" + name + "'"));
  }
  return lines;
}

std::vector<Case> Cases() {
  std::string name = kName;
  auto stalled = Status(kServiceStopPending, 2, 2000);
  return {
      {"start of a running service fails at the request",
       StartRefused(),
       StartIt,
       0,
       {Line(0, "open"), Line(0, "[10] Starting Quillex Gateway"), Line(0, "start refused"),
        Detail(0, "Service - Unable to start service '" + name + "'")}},
      {"start pending twice with one checkpoint times out after one hint",
       Answering({Status(kServiceStartPending, 1, 3000)}),
       StartIt,
       0,
       {Line(0, "open"), Line(0, "[10] Starting Quillex Gateway"), Line(0, "start"), Line(0, "query -> 2/1/3000"),
        Line(0, "sleep 3000"), Line(3000, "query -> 2/1/3000"),
        Detail(3000, "Service - Start Service '" + name + "' timed out (checkpoint 1, 3000 ms")}},
      {"start that advances reaches running",
       Answering({Status(kServiceStartPending, 0, 2000), Status(kServiceStartPending, 1, 500),
                  Status(kServiceRunning)}),
       StartIt,
       1,
       {Line(0, "open"), Line(0, "[10] Starting Quillex Gateway"), Line(0, "start"), Line(0, "query -> 2/0/2000"),
        Line(0, "sleep 2000"), Line(2000, "query -> 2/1/500"), Line(2000, "sleep 500"), Line(2500, "query -> 4/0/0"),
        Detail(2500, "Service - Started service '" + name + "'")}},
      {"a service that stops while starting has not started",
       Answering({Status(kServiceStartPending, 0, 2000), Status(kServiceStopped)}),
       StartIt,
       0,
       {Line(0, "open"), Line(0, "[10] Starting Quillex Gateway"), Line(0, "start"), Line(0, "query -> 2/0/2000"),
        Line(0, "sleep 2000"), Line(2000, "query -> 1/0/0"),
        Detail(2000, "Service - Unable to start service '" + name + "'")}},
      {"stop of a stopped service fails at the control",
       ServiceScript{},
       StopIt,
       0,
       {Line(0, "open"), Line(0, "[10] Stopping Quillex Gateway"), Line(0, "stop refused"),
        Detail(0, "Service - Unable to stop service '" + name + "'")}},
      {"stop that advances to stopped",
       Stopping(Status(kServiceStopPending, 1, 1500),
                {Status(kServiceStopPending, 1, 1500), Status(kServiceStopPending, 2, 1500), Status(kServiceStopped)}),
       StopIt,
       1,
       {Line(0, "open"), Line(0, "[10] Stopping Quillex Gateway"), Line(0, "stop -> 3/1/1500"),
        Line(0, "query -> 3/1/1500"), Line(0, "sleep 1500"), Line(1500, "query -> 3/2/1500"),
        Line(1500, "sleep 1500"), Line(3000, "query -> 1/0/0"),
        Detail(3000, "Service - Stopped service '" + name + "'")}},
      {"checkpoint stalls after two 2-second hints: six seconds of polling, then failure",
       Stopping(Status(kServiceStopPending, 1, 2000), {Status(kServiceStopPending, 1, 2000), stalled}),
       StopIt,
       0,
       StallAfterTwoHints(false)},
      {"checkpoint stalls, then the service stops during the fixed wait",
       Stopping(Status(kServiceStopPending, 1, 2000),
                {Status(kServiceStopPending, 1, 2000), stalled, stalled, stalled, stalled, Status(kServiceStopped)}),
       StopIt,
       1,
       StallAfterTwoHints(true)},
      {"a 30-second hint that never advances spends the budget in one sleep, no query after it",
       Stopping(Status(kServiceStopPending, 1, 30000), {Status(kServiceStopPending, 1, 30000)}),
       StopIt,
       0,
       {Line(0, "open"), Line(0, "[10] Stopping Quillex Gateway"), Line(0, "stop -> 3/1/30000"),
        Line(0, "query -> 3/1/30000"), Line(0, "sleep 30000"), Line(30000, "query -> 3/1/30000"),
        Detail(30000, "Service - Stop Service '" + name + "' timed out (checkpoint 1, 30000 ms"),
        Detail(30000, "Service - Stop Service '" + name + "', waiting 0 seconds"),
        Detail(30000, "Service - Unable to stop service '" + name + "'")}},
      {"status queries that fail leave the control's status, and the wait ends at once",
       Stopping(Status(kServiceStopPending, 1, 2000)),
       StopIt,
       0,
       {Line(0, "open"), Line(0, "[10] Stopping Quillex Gateway"), Line(0, "stop -> 3/1/2000"),
        Line(0, "query failed"), Detail(0, "Service - Stop Service '" + name + "', waiting 10 seconds"),
        Line(0, "query failed"), Detail(0, "Service - Unable to stop service '" + name + "'")}},
  };
}

TEST(ServiceControlWaits, SleepsAndMessagesFollowTheService) {
  for (auto& c : Cases()) {
    SCOPED_TRACE(c.title);
    ScriptedService service(c.script);
    ServiceControl control = Gateway();
    EXPECT_EQ(c.operation(control), c.result);
    EXPECT_EQ(service.Timeline(), c.timeline);
  }
}

TEST(ServiceControlWaits, ThirtySecondHintQueriesTwiceOnly) {
  ScriptedService service(Stopping(Status(kServiceStopPending, 1, 30000), {Status(kServiceStopPending, 1, 30000)}));
  ServiceControl control = Gateway();
  EXPECT_EQ(control.Stop(10), 0);
  EXPECT_EQ(service.Queries(), 2);
}

TEST(ServiceControlQueryState, StoppedServiceAnswersThroughTheStatusQuery) {
  ScriptedService service(Answering({Status(kServiceStopped)}));
  ServiceControl control = Gateway();
  std::uint32_t state = 0;
  EXPECT_EQ(control.QueryState(state), 1);
  EXPECT_EQ(state, kServiceStopped);
  EXPECT_EQ(service.Timeline(), (Timeline{Line(0, "open"), Line(0, "interrogate refused"), Line(0, "query -> 1/0/0")}));
}

TEST(ServiceControlQueryState, RunningServiceAnswersTheInterrogation) {
  ScriptedService service(Answering({Status(kServiceRunning)}));
  ServiceControl control = Gateway();
  std::uint32_t state = 0;
  EXPECT_EQ(control.QueryState(state), 1);
  EXPECT_EQ(state, kServiceRunning);
  EXPECT_EQ(service.Timeline(), (Timeline{Line(0, "open"), Line(0, "interrogate -> 4/0/0")}));
}

TEST(ServiceControlQueryState, FailuresAreLoggedEachTime) {
  std::string name = kName;
  {
    ServiceScript missing;
    missing.serviceExists = false;
    ScriptedService service(missing);
    ServiceControl control = Gateway();
    std::uint32_t state = 77;
    EXPECT_EQ(control.QueryState(state), 0);
    EXPECT_EQ(control.QueryState(state), 0);  // not remembered: opened and logged again
    EXPECT_EQ(state, 77u);
    std::string failure = Detail(0, "Service - Unable to open service '" + name + "'");
    EXPECT_EQ(service.Timeline(), (Timeline{Line(0, "open"), failure, Line(0, "open"), failure}));
  }
  {
    ServiceScript refused;
    refused.managerOpens = false;
    ScriptedService service(refused);
    ServiceControl control = Gateway();
    EXPECT_EQ(control.Start(), 0);
    EXPECT_EQ(service.Timeline(), (Timeline{Detail(0, "Service - Unable to access service control manager")}));
  }
  {
    ScriptedService service(ServiceScript{});
    ServiceControl control = Gateway();
    std::uint32_t state = 0;
    EXPECT_EQ(control.QueryState(state), 0);
    EXPECT_EQ(service.Timeline(), (Timeline{Line(0, "open"), Line(0, "interrogate refused"), Line(0, "query failed"),
                                            Detail(0, "Service - Unable to query service '" + name + "'")}));
  }
}

TEST(ServiceControlConstruction, ForInstallDerivesTheKeyFromTheName) {
  EXPECT_EQ(ServiceControl(u"KELDRIM.Quillex", u"p", u"d").keyPath,
            u"software\\keldrim\\services\\Quillex\\currentversion");
  EXPECT_EQ(ServiceControl(u"Tavrix", u"p", u"d").keyPath, u"software\\keldrim\\services\\Tavrix\\currentversion");
  EXPECT_EQ(ServiceControl(u"A.B.C", u"p", u"d").keyPath, u"software\\keldrim\\services\\B.C\\currentversion");
  ServiceControl control(u"KELDRIM.Quillex", u"C:\\Gateway\\nzentris.exe", u"Quillex Gateway");
  EXPECT_EQ(control.version, u"");
  EXPECT_FALSE(control.handle);
}

}  // namespace
}  // namespace setup
