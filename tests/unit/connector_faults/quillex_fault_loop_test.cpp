// The I/O fault loop over whole runs of the Lotus Notes connector, as SQLite
// tests its I/O errors: for N = 1, 2, ... the Nth file operation of an
// install, an upgrade or a removal fails, and each time every installed file
// is absent or new (install), old or new (upgrade), installed or gone
// (removal); the archive log names only files that are there and the
// SharedDLLs counts keep to its lines; a failed write fails the run; and a
// run again without faults leaves the machine as a run without faults does.
// The connector's sources are built into this program against the seams
// (the shipped library has none), and its entry points called in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/services.h"
#include "platform/test_seams.h"
#include "platform/text.h"
#include "support/gateway_service.h"
#include "support/notes_server.h"
#include "support/pe_builder.h"
#include "support/shared_dll_counts.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/setup/message_sink.h"
#include "whole_machine.h"

extern "C" {
std::int32_t Install(const char* text, HostCallback callback, std::int32_t context);
std::int32_t Upgrade(const char* text, HostCallback callback, std::int32_t context);
std::int32_t Remove(const char* text, HostCallback callback, std::int32_t context);
}

namespace zentris::test {
namespace {

using Entry = std::int32_t (*)(const char*, HostCallback, std::int32_t);

const std::string kArchiveLog = std::string(kSharedDirectory) + "\\quillex.arclog";
const std::string kSharedDlls[] = {std::string(kSharedDirectory) + "\\kzlib.dll", "C:\\windows\\system32\\kzsys.dll"};
const std::string kOldMapping = "C:\\OldGateway\\Map\\ab_no";

std::u16string Folded(const std::string& text) { return platform::UpperCase(platform::Utf8ToWide(text)); }
bool SamePath(std::u16string_view a, const std::string& b) {
  return platform::EqualsIgnoreCase(a, platform::Utf8ToWide(b));
}

void Quiet(std::int32_t, std::int32_t, const char*) {}

int RunEntry(Entry entry, const std::vector<std::string>& parameters) {
  std::string text;
  for (const auto& line : parameters) text += line + "\n";
  return entry(text.c_str(), Quiet, 0);
}

// The file operation a round made fail.
struct Fault {
  std::u16string operation;
  std::u16string path;
};

// Runs `run` with its Nth file operation failing (access denied); the
// operation, or nothing when the run made fewer than N.
template <typename Body>
std::optional<Fault> WithNthOperationFailing(int n, Body run) {
  std::optional<Fault> faulted;
  platform::ScopedFileFault fault([&, count = 0](std::u16string_view operation,
                                                 std::u16string_view path) mutable -> std::optional<platform::Status> {
    if (++count != n) return std::nullopt;
    faulted = Fault{std::u16string(operation), std::u16string(path)};
    return 5;
  });
  run();
  return faulted;
}

// Every file operation of a run without faults, in order.
template <typename Body>
std::vector<Fault> Trace(Body run) {
  std::vector<Fault> operations;
  platform::ScopedFileFault trace(
      [&](std::u16string_view operation, std::u16string_view path) -> std::optional<platform::Status> {
        operations.push_back({std::u16string(operation), std::u16string(path)});
        return std::nullopt;
      });
  run();
  return operations;
}

// The N to fail: every operation of the traced run, but of a row of the same
// operation on the same path only the first and the last. Such rows are the
// names of temporary files formed ahead (GetTempFileName with a number of
// its own, hundreds in a row): each fails the same way, and trying them all
// would make the loop minutes long.
std::vector<int> OperationsToFail(const std::vector<Fault>& trace) {
  std::vector<int> chosen;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const auto same = [&](std::size_t j) {
      return j < trace.size() && trace[j].operation == trace[i].operation && trace[j].path == trace[i].path;
    };
    const bool inside = i > 0 && same(i - 1) && same(i + 1);
    if (!inside) chosen.push_back(static_cast<int>(i + 1));
  }
  return chosen;
}

// Operations that change a file, a directory or the machine's services (a
// program run as "-install" registers one): a failed one must fail the run
// unless the run is documented to go on without it.
bool IsWrite(const std::u16string& operation) {
  for (const char16_t* write : {u"WriteFile", u"MoveFile", u"CopyFile", u"SetEndOfFile", u"CreateDirectory",
                                u"RemoveDirectory", u"DeleteFile", u"SetFileAttributes", u"CreateProcess"}) {
    if (operation == write) return true;
  }
  return false;
}

std::string Describe(const Fault& fault) {
  return platform::WideToUtf8(fault.operation) + " " + platform::WideToUtf8(fault.path);
}

bool Contains(const Fault& fault, std::u16string_view part) {
  return platform::UpperCase(fault.path).find(platform::UpperCase(part)) != std::u16string::npos;
}

class QuillexFaultLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    quiet_ = setup::MessageSink;
    setup::MessageSink = setup::DiscardMessage;
    if (access("/dev/shm", W_OK) == 0 && !OnDisk("/dev/shm")) inMemory_.emplace("/dev/shm");
  }
  void TearDown() override {
    server.reset();
    setup::MessageSink = quiet_;
  }

  // A new Lotus Notes server. Its drives lie in memory where the host has
  // a tmpfs: the rounds' many flushes then cost nothing.
  // The gateway's starts and stops are made short: the upgrade's start is
  // waited for in each round.
  void FreshServer() {
    server.reset();
    server.emplace();
    for (const char16_t* hint : {u"StartWaitHint", u"StopWaitHint"}) SetGatewaySetting(u"KELDRIM.Quillex", hint, 5);
    SetGatewaySetting(u"KELDRIM.Quillex", u"StepTime", 1);
  }
  // The package of release `tag` in the transfer directory, built once per
  // tag. The gateway program is a small script that runs the stand-in, so
  // that the rounds copy kilobytes, not the stand-in itself.
  void PutPackage(const std::string& tag, int version) {
    auto& bytes = packages_[tag];
    if (bytes.empty()) bytes = BuildPackage(tag, version);
    server->WriteFile("C:\\Transfer\\quillex.pkg", bytes);
  }
  std::string BuildPackage(const std::string& tag, int version) {
    PackageVersions versions;
    versions.gatewayDll = 10 + version;
    versions.sharedDll = 1 + version;
    versions.systemDll = 1 + version;
    versions.gatewayProgram = GatewayScript("release " + tag);
    server->BuildQuillexPackage(versions, tag);
    return server->ReadFile("C:\\Transfer\\quillex.pkg");
  }
  static std::string GatewayScript(const std::string& comment) {
    return "#!/bin/sh\n# " + comment + "\nexec '" + BinPath("gateway-service") + "' \"$@\"\n";
  }
  // What an install meets besides the package: a stopped gateway service
  // of the earlier product generation and its mapping database elsewhere.
  void PutEarlierGeneration() {
    server->WriteFile("C:\\ZENTRIS\\nzentris.exe", GatewayScript("earlier generation"));
    chmod(server->Host("C:\\ZENTRIS\\nzentris.exe").c_str(), 0755);
    platform::ScHandle manager = platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess);
    ASSERT_TRUE(manager);
    platform::ScHandle legacy = platform::CreateService(
        manager, u"ZENTRIS.Quillex", std::nullopt, platform::kServiceAllAccess, platform::kServiceWin32OwnProcess,
        platform::kServiceDemandStart, platform::kServiceErrorNormal, u"C:\\ZENTRIS\\nzentris.exe");
    ASSERT_TRUE(legacy);
    platform::CloseServiceHandle(legacy);
    platform::CloseServiceHandle(manager);
    for (const char* extension : {"CDX", "FPT", "DBF"}) {
      server->WriteFile(kOldMapping + "." + extension, std::string("old ") + extension);
    }
    setup::RegistryKey settings(platform::HkeyLocalMachine(),
                                u"software\\KELDRIM\\Services\\Quillex\\CurrentVersion\\Settings");
    ASSERT_TRUE(settings.WriteString(u"Mapping Database", platform::Utf8ToWide(kOldMapping)));
  }

  // An upgrade returns once it has asked for the service's start; on a busy
  // machine the gateway may still be starting then. The machine is looked
  // at once the service has left its pending state (within a minute).
  static void WaitForTheServiceToSettle() {
    platform::ScHandle manager = platform::OpenSCManager(std::nullopt, std::nullopt, platform::kScManagerAllAccess);
    if (!manager) return;
    platform::ScHandle service = platform::OpenService(manager, u"KELDRIM.Quillex", platform::kServiceAllAccess);
    for (int round = 0; service && round < 6000; ++round) {
      platform::ServiceStatus status;
      if (!platform::QueryServiceStatus(service, &status)) break;
      if (status.currentState != platform::kServiceStartPending && status.currentState != platform::kServiceStopPending)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (service) platform::CloseServiceHandle(service);
    platform::CloseServiceHandle(manager);
  }

  void Installed(const std::string& tag, int version) {
    PutPackage(tag, version);
    ASSERT_EQ(RunEntry(Install, NotesServer::InstallParameters()), 0);
  }

  // Each installed file's bytes, or nothing when it is not there.
  std::map<std::string, std::optional<std::string>> Files() const {
    std::map<std::string, std::optional<std::string>> files;
    for (const auto& file : QuillexFiles()) {
      files[file.path] = server->FileExists(file.path) ? std::optional(server->ReadFile(file.path)) : std::nullopt;
    }
    return files;
  }
  int LinesNaming(const std::string& path) const {
    const std::string log = server->ReadFile(kArchiveLog), quoted = "\"" + path + "\"";
    int count = 0;
    for (auto at = log.find(quoted); at != std::string::npos; at = log.find(quoted, at + 1)) ++count;
    return count;
  }
  // How far each shared file's count is above its lines in the archive log.
  std::map<std::string, long> CountsOverLines() const {
    std::map<std::string, long> over;
    for (const auto& path : kSharedDlls) {
      over[path] = static_cast<long>(SharedDllCount(platform::Utf8ToWide(path)).value_or(0)) - LinesNaming(path);
    }
    return over;
  }
  void ExpectLogNamesOnlyFilesThatAreThere() const {
    for (const auto& file : QuillexFiles()) {
      if (LinesNaming(file.path) > 0) {
        EXPECT_TRUE(server->FileExists(file.path)) << file.path;
      }
    }
  }
  MachineReading Reading() const { return ReadWholeMachine(server->Machine().Root()); }

  // The differences from `expected`, leaving out the setup log (its lines
  // tell the rounds apart) and, when `bookkeeping`, the archive log and the
  // SharedDLLs counts, which a check of their own keeps to each other.
  // A run record whose deletion failed is left for the next run, which
  // finishes it first (the rerun shows that it does no harm).
  std::vector<std::string> DifferencesFrom(const MachineReading& expected, bool bookkeeping,
                                           const std::optional<Fault>& fault = std::nullopt) const {
    const std::u16string setupLog = Folded(kLogPath), archiveLog = Folded(kArchiveLog);
    const std::u16string runRecord = Folded("C:\\windows\\ZentrisSetup.run");
    const bool recordLeft = fault && fault->operation == u"DeleteFile" && Contains(*fault, u"ZentrisSetup.run");
    const std::u16string sharedKey = Folded("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\n");
    return Differences(expected, Reading(), [&](const std::u16string& entry) {
      if (entry == setupLog || (recordLeft && entry == runRecord)) return true;
      return bookkeeping && (entry == archiveLog || entry.starts_with(sharedKey));
    });
  }

  std::optional<ScopedTemporaryDirectory> inMemory_;
  std::optional<NotesServer> server;

 private:
  setup::MessageFunction quiet_ = nullptr;
  std::map<std::string, std::string> packages_;  // tag -> package bytes
};

// A step the connector is documented to go on without when one of its file
// operations fails: the run may end with 0 and that step is left undone.
std::optional<std::string> StepLeftUndone(const Fault& fault) {
  // A failed write of the archive log loses its line; the copy goes on.
  if (Contains(fault, u".arclog") || (Contains(fault, u"\\Common Files\\KELDRIM") &&
                                      (fault.operation == u"GetTempFileName" || fault.operation == u"MoveFile"))) {
    return "the archive log";
  }
  // notes.ini that cannot be found or read names no data directory: the
  // Notes program directory is taken as it.
  if (Contains(fault, u"notes.ini")) return "the Notes data directory";
  // The takeover of an earlier mapping database only logs its failures.
  // (It copies never over a file that is there: a look that fails keeps
  // the package's file.)
  if (Contains(fault, u"\\OldGateway\\") ||
      (Contains(fault, u"\\Mapping\\ab_no") &&
       (fault.operation == u"CopyFile" || fault.operation == u"GetFileAttributes"))) {
    return "the mapping database takeover";
  }
  // The count rule looks whether a shared file is there; a look that fails
  // counts it as a new file, as if it had not been there.
  if (fault.operation == u"GetFileAttributes" &&
      (SamePath(fault.path, kSharedDlls[0]) || SamePath(fault.path, kSharedDlls[1]))) {
    return "the shared file's count";
  }
  return std::nullopt;
}

// Whether a failed write may leave the status 0: a step left undone, or the
// run's record, which only guards against a kill; a run that cannot keep
// it goes on as a run without one (and removes what it wrote of it).
bool StatusMayStayZero(const Fault& fault) { return StepLeftUndone(fault) || Contains(fault, u"ZentrisSetup.run"); }

TEST_F(QuillexFaultLoop, InstallFailingAtEveryFileOperation) {
  auto prepare = [&] {
    FreshServer();
    PutEarlierGeneration();
    PutPackage("new", 1);
  };
  prepare();
  auto trace = Trace([&] { ASSERT_EQ(RunEntry(Install, NotesServer::InstallParameters()), 0); });
  const MachineReading whole = Reading();
  const auto newFiles = Files();
  const auto overWhole = CountsOverLines();

  const auto chosen = OperationsToFail(trace);
  for (int n : chosen) {
    prepare();
    int result = 0;
    auto fault = WithNthOperationFailing(n, [&] { result = RunEntry(Install, NotesServer::InstallParameters()); });
    ASSERT_TRUE(fault) << "the install made fewer than " << n << " file operations";
    SCOPED_TRACE("install, operation " + std::to_string(n) + ": " + Describe(*fault) + ", status " +
                 std::to_string(result));
    const auto undone = StepLeftUndone(*fault);
    for (const auto& [path, bytes] : Files()) {
      if (!bytes) continue;
      // A mapping file is the one taken over or, where the takeover failed, the package's.
      const bool mapping = path.find("\\Mapping\\ab_no.") != std::string::npos &&
                           (bytes->starts_with("old ") || bytes->starts_with("empty mapping "));
      EXPECT_TRUE(bytes == newFiles.at(path) || mapping) << path << " holds " << *bytes;
    }
    if (!undone) {
      ExpectLogNamesOnlyFilesThatAreThere();
      if (result == 0) {
        EXPECT_EQ(DifferencesFrom(whole, false, fault), std::vector<std::string>{});
      }
    }
    if (IsWrite(fault->operation) && !StatusMayStayZero(*fault)) {
      EXPECT_NE(result, 0);
    }
    ASSERT_EQ(RunEntry(Install, NotesServer::InstallParameters()), 0);  // run again, it completes
    if (!undone) {
      EXPECT_EQ(DifferencesFrom(whole, true), std::vector<std::string>{});
      ExpectLogNamesOnlyFilesThatAreThere();
      EXPECT_EQ(CountsOverLines(), overWhole);
    }
  }
  std::printf("fault loop: %zu of the %zu file operations of a whole install failed in turn\n", chosen.size(),
              trace.size());
  EXPECT_GT(chosen.size(), 50u);
}

TEST_F(QuillexFaultLoop, UpgradeFailingAtEveryFileOperation) {
  std::map<std::string, std::optional<std::string>> oldFiles;
  auto prepare = [&] {
    FreshServer();
    Installed("old", 0);
    oldFiles = Files();
    PutPackage("new", 1);
  };
  prepare();
  auto trace = Trace([&] { ASSERT_EQ(RunEntry(Upgrade, NotesServer::UpgradeParameters()), 0); });
  WaitForTheServiceToSettle();
  const MachineReading whole = Reading();
  ASSERT_TRUE(whole.services.contains(Folded(kServiceName)));
  EXPECT_EQ(whole.services.at(Folded(kServiceName)).state, platform::kServiceRunning);
  const auto newFiles = Files();
  const auto overWhole = CountsOverLines();

  // The upgrade ends by starting the service, whose failure it ignores:
  // the operations after the executable's "-update" run are the start's.
  std::size_t startsAfter = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].operation == u"CreateProcess" && trace[i].path.find(u"-update") != std::u16string::npos) {
      startsAfter = i + 1;
    }
  }
  ASSERT_GT(startsAfter, 0u);

  const auto chosen = OperationsToFail(trace);
  for (int n : chosen) {
    prepare();
    int result = 0;
    auto fault = WithNthOperationFailing(n, [&] { result = RunEntry(Upgrade, NotesServer::UpgradeParameters()); });
    WaitForTheServiceToSettle();
    ASSERT_TRUE(fault) << "the upgrade made fewer than " << n << " file operations";
    SCOPED_TRACE("upgrade, operation " + std::to_string(n) + ": " + Describe(*fault) + ", status " +
                 std::to_string(result));
    const bool inTheStart = static_cast<std::size_t>(n) > startsAfter;
    const auto undone = inTheStart ? std::optional<std::string>("the service's start") : StepLeftUndone(*fault);
    for (const auto& [path, bytes] : Files()) {
      EXPECT_TRUE(bytes == oldFiles.at(path) || bytes == newFiles.at(path))
          << path << " holds " << bytes.value_or("nothing");
    }
    if (!undone) {
      ExpectLogNamesOnlyFilesThatAreThere();
      EXPECT_EQ(CountsOverLines(), overWhole);
      if (result == 0) {
        EXPECT_EQ(DifferencesFrom(whole, false, fault), std::vector<std::string>{});
      }
    }
    if (IsWrite(fault->operation) && !StatusMayStayZero(*fault) && !inTheStart) {
      EXPECT_NE(result, 0);
    }
    ASSERT_EQ(RunEntry(Upgrade, NotesServer::UpgradeParameters()), 0);  // run again, it completes
    WaitForTheServiceToSettle();
    if (!undone) {
      EXPECT_EQ(DifferencesFrom(whole, true), std::vector<std::string>{});
      ExpectLogNamesOnlyFilesThatAreThere();
      EXPECT_EQ(CountsOverLines(), overWhole);
    }
  }
  std::printf("fault loop: %zu of the %zu file operations of a whole upgrade failed in turn\n", chosen.size(),
              trace.size());
  EXPECT_GT(chosen.size(), 30u);
}

TEST_F(QuillexFaultLoop, RemovalFailingAtEveryFileOperation) {
  std::map<std::string, std::optional<std::string>> installedFiles;
  std::map<std::string, long> installedOver;
  auto prepare = [&] {
    FreshServer();
    Installed("new", 1);
    installedFiles = Files();
    installedOver = CountsOverLines();
  };
  prepare();
  auto trace = Trace([&] { ASSERT_EQ(RunEntry(Remove, NotesServer::RemoveParameters()), 0); });
  const MachineReading whole = Reading();

  const auto chosen = OperationsToFail(trace);
  for (int n : chosen) {
    prepare();
    int result = 0;
    auto fault = WithNthOperationFailing(n, [&] { result = RunEntry(Remove, NotesServer::RemoveParameters()); });
    ASSERT_TRUE(fault) << "the removal made fewer than " << n << " file operations";
    SCOPED_TRACE("removal, operation " + std::to_string(n) + ": " + Describe(*fault) + ", status " +
                 std::to_string(result));
    for (const auto& [path, bytes] : Files()) {
      EXPECT_TRUE(!bytes || bytes == installedFiles.at(path)) << path << " holds " << *bytes;
    }
    // The package's removal comes last and its results are ignored: a file
    // that cannot be deleted, or an archive log that cannot be read or
    // rewritten, leaves the status 0.
    bool inPackageRemoval = Contains(*fault, u"\\Common Files\\KELDRIM") || Contains(*fault, u"ZentrisSetup.run");
    for (const auto& file : QuillexFiles()) inPackageRemoval = inPackageRemoval || SamePath(fault->path, file.path);
    if (IsWrite(fault->operation) && !inPackageRemoval) {
      EXPECT_NE(result, 0);
    }
    if (result == 0) {
      // What the removal left undone is files: the package's that it could
      // not look at or delete, or the archive log's rewrite that it could
      // not put in place. The service and its keys are gone.
      for (const auto& difference : DifferencesFrom(whole, true)) {
        const std::string added = "file added: ";
        ASSERT_TRUE(difference.starts_with(added)) << difference;
        const std::u16string path = platform::Utf8ToWide(difference.substr(added.size()));
        bool packages = Folded(kArchiveLog + ".new") == path;
        for (const auto& file : QuillexFiles()) packages = packages || Folded(file.path) == path;
        EXPECT_TRUE(packages) << difference;
      }
      EXPECT_EQ(CountsOverLines(), installedOver);
      continue;
    }
    ASSERT_EQ(RunEntry(Remove, NotesServer::RemoveParameters()), 0);  // run again, it completes
    EXPECT_EQ(DifferencesFrom(whole, false, fault), std::vector<std::string>{});
  }
  std::printf("fault loop: %zu of the %zu file operations of a whole removal failed in turn\n", chosen.size(),
              trace.size());
  EXPECT_GT(chosen.size(), 10u);
}

}  // namespace
}  // namespace zentris::test
