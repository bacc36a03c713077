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
  };
  const Case cases[] = {
      {{"create", "probe", "binPath=", "C:\\x.exe"},
       "[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n\n"},
      {{"start", "Probe"}, "[SC] StartService FAILED 2:\n\nThe system cannot find the file specified.\n\n"},
      {{"stop", "Probe"}, "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n"},
      {{"qc", "Absent"}, "[SC] OpenService FAILED 1060:\n\nThe specified service does not exist as an installed service.\n\n"},
      {{"delete", "Absent"},
       "[SC] OpenService FAILED 1060:\n\nThe specified service does not exist as an installed service.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto result = Sc(c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.out);
  }
  EXPECT_EQ(Sc({"delete", "Probe"}).out, "[SC] DeleteService SUCCESS\n");
  EXPECT_EQ(Sc({"query", "Probe"}).exitCode, 1);
}

TEST(ScCommand, BadSyntaxIsAUsageError) {
  TempMachine machine;
  const std::vector<std::string> cases[] = {
      {"create", "Probe"},                              // no binPath=
      {"create", "Probe", "binPath=C:\\x.exe"},         // the value goes after a blank
      {"create", "Probe", "binPath=", "C:\\x.exe", "start=", "sometimes"},
      {"query"},
      {"query", "Probe", "extra"},
      {"frobnicate", "Probe"},
  };
  for (const auto& args : cases) {
    auto result = Sc(args);
    EXPECT_EQ(result.exitCode, 2) << args.back();
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(Sc({"query", "Probe"}).exitCode, 1) << "nothing was created";
}

}  // namespace
