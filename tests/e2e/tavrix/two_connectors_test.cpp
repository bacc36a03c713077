// Both connectors on one machine: installed one after the other and removed
// one after the other, each leaves the other's part of the machine as it was.
#include <functional>

#include "support/notes_server.h"
#include "tavrix_scenario.h"

namespace zentris::test {
namespace {

// One connector's part of the machine, as a person would look at it.
struct ConnectorPart {
  std::string configuration;  // reg query /s of its keys
  std::string sharedCounts;   // its SharedDLLs values
  std::string archiveLog;
  std::string files;  // each file's path and a digest of its bytes
  std::string service;  // sc qc and the state
};

struct PartOnMachine {
  std::vector<std::string> keys;
  std::vector<std::string> sharedFiles;
  std::string archiveLog;
  std::vector<std::string> files;
  std::string service;
};

PartOnMachine QuillexPart() {
  PartOnMachine part{{kServiceKey, "software\\KELDRIM\\Managed Applications\\Quillex"},
                     {std::string(kSharedDirectory) + "\\kzlib.dll", "C:\\windows\\system32\\kzsys.dll"},
                     std::string(kSharedDirectory) + "\\quillex.arclog",
                     {},
                     kServiceName};
  for (const auto& file : QuillexFiles()) part.files.push_back(file.path);
  return part;
}

PartOnMachine TavrixPart() {
  std::string keys = kMsMailDirectory + "\\Tmp\\";
  std::string mapping = kMsMailDirectory + "\\Mapping\\ab_ms.";
  return {{kConfigurationKey, kManagedKey},
          {kCommonDirectory + "\\kzmapi.dll"},
          kArchiveLog,
          {kExecutable, kMsMailDirectory + "\\readme.txt", mapping + "DBF", mapping + "FPT", mapping + "CDX",
           kCommonDirectory + "\\kzmapi.dll", kCommonDirectory + "\\kzconv.dll", keys + "RSTOPROP.key",
           keys + "RSTOX400.key", keys + "RUTOPROP.key", keys + "RUTOX400.key", kSystemDirectory + "\\tvxmapi.dll"},
          kMsMailService};
}

class TwoConnectorsScenario : public TavrixScenario {
 protected:
  TwoConnectorsScenario()
      : TavrixScenario(std::make_unique<NotesServer>()), notes(static_cast<NotesServer&>(machine)) {
    notes.BuildQuillexPackage({}, "first");
  }

  ConnectorPart Look(const PartOnMachine& part) const {
    ConnectorPart seen;
    for (const auto& key : part.keys) {
      auto run = machine.Admin({"reg", "query", "HKLM\\" + key, "/s"});
      seen.configuration += run.out + run.err;
    }
    for (const auto& file : part.sharedFiles) {
      auto count = machine.RegValue(kSharedDllsKey, file);
      seen.sharedCounts += file + "=" + (count ? count->data : "<none>") + "\n";
    }
    seen.archiveLog = machine.ReadFile(part.archiveLog);
    for (const auto& file : part.files) {
      seen.files += file + ": " +
                    (machine.FileExists(file) ? std::to_string(std::hash<std::string>{}(machine.ReadFile(file)))
                                              : "<missing>") +
                    "\n";
    }
    seen.service = machine.Admin({"sc", "qc", part.service}).out + machine.ServiceState(part.service);
    return seen;
  }

  void ExpectUnchanged(const ConnectorPart& before, const PartOnMachine& part, const char* after) const {
    ConnectorPart now = Look(part);
    EXPECT_EQ(now.configuration, before.configuration) << after;
    EXPECT_EQ(now.sharedCounts, before.sharedCounts) << after;
    EXPECT_EQ(now.archiveLog, before.archiveLog) << after;
    EXPECT_EQ(now.files, before.files) << after;
    EXPECT_EQ(now.service, before.service) << after;
  }

  struct Connector {
    std::function<void()> install, remove;
    PartOnMachine part;
  };

  // The first is installed and removed first, the second after it.
  void InstallAndRemove(const Connector& first, const Connector& second) {
    ASSERT_NO_FATAL_FAILURE(first.install());
    ConnectorPart firstInstalled = Look(first.part);
    // Something to keep: every file, a recorded archive log, a registered service.
    ASSERT_EQ(firstInstalled.files.find("<missing>"), std::string::npos) << firstInstalled.files;
    ASSERT_NE(firstInstalled.archiveLog, "");
    ASSERT_NE(firstInstalled.service.find("STOPPED"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(second.install());
    ExpectUnchanged(firstInstalled, first.part, "the second install");
    ConnectorPart secondInstalled = Look(second.part);
    ASSERT_NO_FATAL_FAILURE(first.remove());
    ExpectUnchanged(secondInstalled, second.part, "the first removal");
    ConnectorPart firstRemoved = Look(first.part);
    ASSERT_NO_FATAL_FAILURE(second.remove());
    ExpectUnchanged(firstRemoved, first.part, "the second removal");
  }

  Connector Quillex() {
    return {[this] { ASSERT_EQ(notes.Install().exitCode, 0); }, [this] { ASSERT_EQ(notes.Remove().exitCode, 0); },
            QuillexPart()};
  }
  Connector Tavrix() {
    return {[this] { Install(); },
            [this] { ASSERT_EQ(Run("remove", {"Options=TAVRIX", "TargetService=" + kMsMailService}).exitCode, 0); },
            TavrixPart()};
  }

  NotesServer& notes;
};

TEST_F(TwoConnectorsScenario, LotusNotesFirst) { InstallAndRemove(Quillex(), Tavrix()); }

TEST_F(TwoConnectorsScenario, MsMailFirst) { InstallAndRemove(Tavrix(), Quillex()); }

}  // namespace
}  // namespace zentris::test
