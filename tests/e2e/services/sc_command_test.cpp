// zentris-machine sc: sc.exe's syntax and what it prints.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using namespace zentris::test;

ProgramResult Sc(std::vector<std::string> args) {
  args.insert(args.begin(), {"zentris-machine", "sc"});
  return RunProgram(args);
}

TEST(ScCommand, CreateThenQueryTheConfiguration) {
  TempMachine machine;
  auto created = Sc({"create", "Probe", "binPath=", "C:\\Program Files\\Probe\\probe.exe", "DisplayName=",
                     "Probe Service", "start=", "auto"});
  EXPECT_EQ(created.exitCode, 0);
  EXPECT_EQ(created.out, "[SC] CreateService SUCCESS\n");
  auto config = Sc({"qc", "probe"});
  EXPECT_EQ(config.exitCode, 0);
  EXPECT_EQ(config.out,
            "[SC] QueryServiceConfig SUCCESS\n"
            "\n"
            "SERVICE_NAME: probe\n"
            "        TYPE               : 10  WIN32_OWN_PROCESS\n"
            "        START_TYPE         : 2   AUTO_START\n"
            "        ERROR_CONTROL      : 1   NORMAL\n"
            "        BINARY_PATH_NAME   : C:\\Program Files\\Probe\\probe.exe\n"
            "        LOAD_ORDER_GROUP   : \n"
            "        TAG                : 0\n"
            "        DISPLAY_NAME       : Probe Service\n"
            "        DEPENDENCIES       : \n"
            "        SERVICE_START_NAME : LocalSystem\n");
  // Verbs in any letter case, as reg's.
  EXPECT_EQ(Sc({"QC", "probe"}).out, config.out);
  EXPECT_EQ(Sc({"Query"}).exitCode, 0);
  EXPECT_EQ(Sc({"queryex", "Probe"}).out,
            "\n"
            "SERVICE_NAME: Probe\n"
            "        TYPE               : 10  WIN32_OWN_PROCESS\n"
            "        STATE              : 1  STOPPED\n"
            "        WIN32_EXIT_CODE    : 1077  (0x435)\n"
            "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
            "        CHECKPOINT         : 0x0\n"
            "        WAIT_HINT          : 0x0\n"
            "        PID                : 0\n"
            "        FLAGS              : \n");
}

TEST(ScCommand, FailuresPrintTheCallTheCodeAndItsText) {
  TempMachine machine;
  ASSERT_EQ(Sc({"create", "Probe", "binPath=", "C:\\probe.exe"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int exitCode;  // sc.exe's: the error number, as a Linux parent sees it (its low byte)
  };
  const Case cases[] = {
      {{"create", "probe", "binPath=", "C:\\x.exe"},
       "[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n\n", 1073 & 0xFF},
      {{"start", "Probe"}, "[SC] StartService FAILED 2:\n\nThe system cannot find the file specified.\n\n", 2},
      {{"stop", "Probe"}, "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n", 1062 & 0xFF},
      {{"qc", "Absent"},
       "[SC] OpenService FAILED 1060:\n\nThe specified service does not exist as an installed service.\n\n",
       1060 & 0xFF},
      {{"delete", "Absent"},
       "[SC] OpenService FAILED 1060:\n\nThe specified service does not exist as an installed service.\n\n",
       1060 & 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto result = Sc(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
  }
  EXPECT_EQ(Sc({"delete", "Probe"}).out, "[SC] DeleteService SUCCESS\n");
  EXPECT_EQ(Sc({"query", "Probe"}).exitCode, 1060 & 0xFF);
}

TEST(ScCommand, QueryWithoutANameListsTheServices) {
  TempMachine machine;
  ASSERT_EQ(Sc({"create", "Beta", "binPath=", "C:\\b.exe", "DisplayName=", "Beta Service"}).exitCode, 0);
  ASSERT_EQ(Sc({"create", "alpha", "binPath=", "C:\\a.exe"}).exitCode, 0);
  // A key without a Type value is no service; one of a driver type lists as a driver.
  const std::string services = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
  ASSERT_EQ(RunProgram({"zentris-machine", "reg", "add", services + "EventLog", "/v", "x", "/d", "1"}).exitCode, 0);
  ASSERT_EQ(RunProgram({"zentris-machine", "reg", "add", services + "Disk", "/v", "Type", "/t", "REG_DWORD", "/d", "1"})
                .exitCode,
            0);
  auto block = [](const std::string& name, const std::string& display, const std::string& type,
                  const std::string& exitCode = "1077  (0x435)") {
    return "\nSERVICE_NAME: " + name + "\nDISPLAY_NAME: " + display + "\n        TYPE               : " + type +
           "\n        STATE              : 1  STOPPED\n"
           "        WIN32_EXIT_CODE    : " + exitCode + "\n"
           "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
           "        CHECKPOINT         : 0x0\n"
           "        WAIT_HINT          : 0x0\n";
  };
  const std::string both = block("alpha", "alpha", "10  WIN32_OWN_PROCESS") +
                           block("Beta", "Beta Service", "10  WIN32_OWN_PROCESS");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"query"}, both},
      {{"query", "type=", "service", "state=", "all"}, both},
      {{"query", "state=", "inactive"}, both},
      {{"query", "state=", "active"}, ""},
      // Written to the registry by hand, the driver never went through CreateService.
      {{"query", "type=", "driver"}, block("Disk", "Disk", "1  KERNEL_DRIVER", "0  (0x0)")},
  };
  for (const auto& c : cases) {
    auto result = Sc(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args.back();
    EXPECT_EQ(result.out, c.out) << c.args.back();
  }
  auto extended = Sc({"queryex"});
  EXPECT_NE(extended.out.find("DISPLAY_NAME: Beta Service\n"), std::string::npos) << extended.out;
  EXPECT_NE(extended.out.find("        PID                : 0\n"), std::string::npos) << extended.out;
}

// A usage error names the bad word and exits with ERROR_INVALID_COMMAND_LINE
// (1639, of which the shell sees 103), never taken for a failed call's 2.
TEST(ScCommand, BadSyntaxIsAUsageErrorNamingTheWord) {
  TempMachine machine;
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{}, "a verb is needed"},
      {{"create", "Probe"}, "create needs binPath= PATH"},
      {{"create", "Probe", "binPath=C:\\x.exe"}, "create does not take 'binPath=C:\\x.exe'"},  // a blank after =
      {{"create", "Probe", "binPath=", "C:\\x.exe", "start=", "sometimes"}, "'sometimes' is no value of start="},
      {{"create", "Probe", "binPath="}, "'binPath=' needs a value after a blank"},
      {{"query", "state=", "sleeping"}, "'state= sleeping': takes type= service|driver|all and state="},
      {{"query", "type="}, "'type=': takes type="},
      {{"query", "Probe", "extra"}, "unexpected 'extra' after query Probe"},
      {{"STOP"}, "stop needs a service name"},
      {{"frobnicate", "Probe"}, "unknown verb 'frobnicate' (query, queryex, qc, start, stop, delete, create)"},
  };
  for (const auto& c : cases) {
    auto result = Sc(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(result.exitCode, 1639 & 0xFF) << shown;
    EXPECT_EQ(result.err.rfind("sc: " + c.why, 0), 0u) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find("\nusage:"), std::string::npos) << shown;
  }
  EXPECT_EQ(Sc({"query", "Probe"}).exitCode, 1060 & 0xFF) << "nothing was created";
}

}  // namespace
