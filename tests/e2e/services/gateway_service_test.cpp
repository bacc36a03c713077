// The gateway stand-in as a real service on a fresh machine: registered by
// its -install run, started and queried with sc, stopped and removed by
// ServiceControl, and what a service process's end does to the manager.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/registry.h"
#include "platform/services.h"
#include "support/captured_messages.h"
#include "support/gateway_service.h"
#include "support/run_program.h"
#include "support/temp_machine.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/registry/service_control.h"

namespace {

using namespace zentris::test;
using setup::ServiceControl;
using setup::ServiceHandle;

constexpr char16_t kGateway[] = u"C:\\Gateway\\nzentris.exe";
constexpr char16_t kName[] = u"KELDRIM.Quillex";

ProgramResult Sc(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"zentris-machine", "sc"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The service's status; nothing when it is gone.
std::optional<platform::ServiceStatusProcess> Status(std::u16string_view name = kName) {
  ServiceHandle manager(platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerConnect));
  ServiceHandle service(platform::OpenService(manager.Get(), name, platform::kServiceQueryStatus));
  platform::ServiceStatusProcess status;
  if (!service || !platform::QueryServiceStatusEx(service.Get(), &status)) return std::nullopt;
  return status;
}

platform::ServiceStatusProcess Query(std::u16string_view name = kName) {
  auto status = Status(name);
  EXPECT_TRUE(status);
  return status.value_or(platform::ServiceStatusProcess{});
}

// Waits (up to 20 seconds) until the service reports the state.
bool AwaitState(std::uint32_t state, std::u16string_view name = kName) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Query(name).status.currentState == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class GatewayService : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallGatewayService(kGateway);
    ServiceControl install(kName, kGateway, u"Quillex Gateway");
    ASSERT_EQ(install.RunInstall(kName), 1);
  }
  // A service left running ends with the test.
  void TearDown() override {
    auto status = Status();
    if (status && status->processId != 0) kill(static_cast<pid_t>(status->processId), SIGKILL);
  }

  TempMachine machine;
};

TEST_F(GatewayService, InstallStartStopRemove) {
  auto config = Sc({"qc", "KELDRIM.Quillex"});
  EXPECT_EQ(config.exitCode, 0);
  EXPECT_TRUE(Has(config.out, "BINARY_PATH_NAME   : C:\\Gateway\\nzentris.exe\n")) << config.out;
  EXPECT_TRUE(Has(config.out, "DISPLAY_NAME       : Quillex Gateway\n")) << config.out;
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "STATE              : 1  STOPPED\n"));

  auto started = Sc({"start", "KELDRIM.Quillex"});
  EXPECT_EQ(started.exitCode, 0) << started.out;
  EXPECT_TRUE(Has(started.out, "STATE              : 2  START_PENDING\n")) << started.out;
  ASSERT_TRUE(AwaitState(platform::kServiceRunning));
  auto running = Sc({"query", "KELDRIM.Quillex"});
  EXPECT_TRUE(Has(running.out, "SERVICE_NAME: KELDRIM.Quillex\n"));
  EXPECT_TRUE(Has(running.out, "STATE              : 4  RUNNING\n"
                               "                                (STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"))
      << running.out;

  CapturedMessages messages;
  ServiceControl control(kName, setup::ServiceKeyPath(kName));
  EXPECT_EQ(control.pathName, kGateway);
  EXPECT_EQ(control.description, u"Quillex Gateway");
  std::uint32_t state = 0;
  ASSERT_EQ(control.QueryState(state), 1);
  EXPECT_EQ(state, platform::kServiceRunning);
  EXPECT_EQ(control.Stop(10), 1);
  EXPECT_EQ(messages.Texts().back(), "Service - Stopped service 'KELDRIM.Quillex'");
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "STATE              : 1  STOPPED\n"));

  // Started again through ServiceControl, as an upgrade does.
  EXPECT_EQ(control.Start(), 1);
  EXPECT_EQ(messages.Texts().back(), "Service - Started service 'KELDRIM.Quillex'");
  EXPECT_EQ(control.Stop(10), 1);

  EXPECT_EQ(control.RunUninstall(false, kName), 1);
  // Marked for deletion, it goes once the last handle to it, this one, is closed.
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "STATE              : 1  STOPPED\n"));
  control.handle.Reset();
  auto gone = Sc({"query", "KELDRIM.Quillex"});
  EXPECT_EQ(gone.exitCode, 1060 & 0xFF);
  EXPECT_EQ(gone.out,
            "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n"
            "The specified service does not exist as an installed service.\n\n");
}

TEST_F(GatewayService, KilledServiceProcessReadsAsStopped) {
  ASSERT_EQ(Sc({"start", "KELDRIM.Quillex"}).exitCode, 0);
  ASSERT_TRUE(AwaitState(platform::kServiceRunning));
  auto pid = Query().processId;
  ASSERT_NE(pid, 0u);
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(AwaitState(platform::kServiceStopped));
  auto query = Sc({"queryex", "KELDRIM.Quillex"});
  EXPECT_TRUE(Has(query.out, "STATE              : 1  STOPPED\n")) << query.out;
  EXPECT_TRUE(Has(query.out, "WIN32_EXIT_CODE    : 1067  (0x42b)\n")) << query.out;
  EXPECT_TRUE(Has(query.out, "PID                : 0\n")) << query.out;
  // A stop now finds nothing to stop; a start brings it back.
  auto stop = Sc({"stop", "KELDRIM.Quillex"});
  EXPECT_TRUE(Has(stop.out, "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n")) << stop.out;
  ASSERT_EQ(Sc({"start", "KELDRIM.Quillex"}).exitCode, 0);
  EXPECT_TRUE(AwaitState(platform::kServiceRunning));
}

TEST_F(GatewayService, DeleteWhileRunningWaitsForTheStop) {
  ASSERT_EQ(Sc({"start", "KELDRIM.Quillex"}).exitCode, 0);
  ASSERT_TRUE(AwaitState(platform::kServiceRunning));
  EXPECT_EQ(Sc({"delete", "KELDRIM.Quillex"}).out, "[SC] DeleteService SUCCESS\n");
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "STATE              : 4  RUNNING\n"));
  auto again = Sc({"delete", "KELDRIM.Quillex"});
  EXPECT_EQ(again.exitCode, 1072 & 0xFF);
  EXPECT_EQ(again.out,
            "[SC] DeleteService FAILED 1072:\n\nThe specified service has been marked for deletion.\n\n");
  auto stop = Sc({"stop", "KELDRIM.Quillex"});
  EXPECT_TRUE(Has(stop.out, "STATE              : 3  STOP_PENDING\n")) << stop.out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Sc({"query", "KELDRIM.Quillex"}).exitCode == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "FAILED 1060:"));
}

TEST_F(GatewayService, SettingsScriptTheGateway) {
  CapturedMessages messages;
  // A start that fails with a service-specific code.
  SetGatewaySetting(kName, u"StartFailure", 42);
  ServiceControl control(kName, setup::ServiceKeyPath(kName));
  EXPECT_EQ(control.Start(), 0);
  EXPECT_EQ(messages.Texts().back(), "Service - Unable to start service 'KELDRIM.Quillex'");
  auto failed = Sc({"query", "KELDRIM.Quillex"});
  EXPECT_TRUE(Has(failed.out, "WIN32_EXIT_CODE    : 1066  (0x42a)\n")) << failed.out;
  EXPECT_TRUE(Has(failed.out, "SERVICE_EXIT_CODE  : 42  (0x2a)\n")) << failed.out;

  // A stop whose checkpoint stalls at 2 for four seconds; its one-second
  // hints leave the gateway time to reach checkpoint 2 on a busy machine.
  // Real seconds: the gateway is a program of its own, whose checkpoints
  // move on the real clock.
  SetGatewaySetting(kName, u"StartFailure", 0);
  SetGatewaySetting(kName, u"StopWaitHint", 1000);
  SetGatewaySetting(kName, u"StopCheckpoints", 3);
  SetGatewaySetting(kName, u"StopStallAt", 2);
  SetGatewaySetting(kName, u"StallTime", 4000);
  ASSERT_EQ(control.Start(), 1);
  messages.Clear();
  EXPECT_EQ(control.Stop(1), 0);
  auto texts = messages.Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[texts.size() - 3], "Service - Stop Service 'KELDRIM.Quillex' timed out (checkpoint 2, 1000 ms");
  EXPECT_EQ(texts[texts.size() - 2], "Service - Stop Service 'KELDRIM.Quillex', waiting 0 seconds");
  EXPECT_EQ(texts.back(), "Service - Unable to stop service 'KELDRIM.Quillex'");
  EXPECT_TRUE(AwaitState(platform::kServiceStopped)) << "the stall ends and the stop goes on";

  // Switches that fail with their settings' exit codes.
  SetGatewaySetting(kName, u"RemoveExitCode", 5);
  messages.Clear();
  EXPECT_EQ(control.RunUninstall(false, kName), 0);
  EXPECT_EQ(messages.Texts()[messages.Texts().size() - 2], "Process returns: 5");
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "STATE              : 1  STOPPED\n"));
}

TEST_F(GatewayService, ReinstallTakesOverAndEraseTakesTheSettings) {
  CapturedMessages messages;
  ServiceControl again(kName, kGateway, u"Quillex Gateway");
  EXPECT_EQ(again.RunInstall(kName), 1);
  EXPECT_EQ(messages.Texts().back(), "Process returns: 0");
  EXPECT_TRUE(Has(Sc({"qc", "KELDRIM.Quillex"}).out, "Quillex Gateway"));
  // -erase takes the service and the gateway's settings.
  SetGatewaySetting(kName, u"StepTime", 10);
  EXPECT_EQ(again.RunUninstall(true, std::nullopt), 1);
  EXPECT_TRUE(Has(Sc({"query", "KELDRIM.Quillex"}).out, "FAILED 1060:"));
  platform::KeyHandle settings = nullptr;
  EXPECT_EQ(platform::RegOpenKeyEx(platform::HkeyLocalMachine(), u"SOFTWARE\\KELDRIM\\Gateway\\KELDRIM.Quillex", 0,
                                   platform::kKeyRead, &settings),
            platform::kFileNotFound);
}

TEST(GatewayProgram, WithoutTheManagerItIsNoService) {
  TempMachine machine;
  std::string host = InstallGatewayService(kGateway);
  auto result = RunProgram({host});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_TRUE(Has(result.err, "not started as a service (status 1063)")) << result.err;
  EXPECT_EQ(RunProgram({host, "-bogus"}).exitCode, 87);
}


TEST_F(GatewayService, UpdateBringsTheRegistrationUpToDate) {
  {
    setup::RegistryKey key(platform::HkeyLocalMachine(), setup::ServiceKeyPath(kName));
    ASSERT_EQ(key.WriteString(u"Description", u"Quillex Gateway 2.50"), 1);
  }
  ServiceControl control(kName, setup::ServiceKeyPath(kName));
  EXPECT_EQ(control.RunUpgrade(std::nullopt), 1);
  EXPECT_TRUE(Has(Sc({"qc", "KELDRIM.Quillex"}).out, "DISPLAY_NAME       : Quillex Gateway 2.50\n"));
  EXPECT_EQ(control.RunUninstall(false, kName), 1);
  control.handle.Reset();
  // Nothing of its own left to update.
  EXPECT_EQ(control.RunUpgrade(std::nullopt), 0);
}

TEST(GatewayInProgramFiles, ImagePathIsQuotedAndItsRunsFindTheGateway) {
  TempMachine machine;
  const std::u16string path = u"C:\\Program Files\\Gateway\\nzentris.exe";
  InstallGatewayService(path);
  // What would run in its place, were a path with blanks left unquoted.
  TempMachine::WriteFile(machine.Host(u"C:\\Program.exe"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod(machine.Host(u"C:\\Program.exe").c_str(), 0755), 0);
  ServiceControl install(u"ZENTRIS.Quillex", path, u"Old Gateway");
  ASSERT_EQ(install.RunInstall(u"ZENTRIS.Quillex"), 1);
  auto config = Sc({"qc", "ZENTRIS.Quillex"});
  EXPECT_TRUE(Has(config.out, "BINARY_PATH_NAME   : \"C:\\Program Files\\Gateway\\nzentris.exe\"\n")) << config.out;
  ASSERT_EQ(Sc({"start", "ZENTRIS.Quillex"}).exitCode, 0);
  ASSERT_TRUE(AwaitState(platform::kServiceRunning, u"ZENTRIS.Quillex"));

  // The legacy removal takes the executable from the ImagePath, quotes and all.
  ServiceControl legacy(u"ZENTRIS.Quillex", u"software\\keldrim\\services\\QUILLEX\\currentversion");
  setup::RegistryKey registration(platform::HkeyLocalMachine());
  ASSERT_EQ(registration.Open(u"system\\currentcontrolset\\services\\ZENTRIS.QUILLEX"), 1);
  registration.ReadString(u"ImagePath", legacy.pathName);
  EXPECT_EQ(legacy.Stop(10), 1);
  EXPECT_EQ(legacy.RunUninstall(false, u"ZENTRIS.Quillex"), 1);
  legacy.handle.Reset();
  EXPECT_TRUE(Has(Sc({"query", "ZENTRIS.Quillex"}).out, "FAILED 1060:"));
}

}  // namespace
