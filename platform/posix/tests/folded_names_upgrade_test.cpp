// Machines whose system.db was written with the Latin-1 case folds: opening
// one folds its names again through the upcase table, once.
#include "folded_names_upgrade.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "machine_admin/machine_content.h"
#include "machine_admin/registry_transaction.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "support/temp_machine.h"
#include "system_db.h"

namespace platform::posix {
namespace {

using zentris::test::TempMachine;

// The folds machines kept before the upcase table: ASCII and Latin-1 letters.
std::string LatinFold(const std::string& utf8) {
  std::u16string name = Utf8ToWide(utf8);
  for (auto& c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = static_cast<char16_t>(c - 32);
    } else if (c == 0xFF) {
      c = 0x178;
    }
  }
  return WideToUtf8(name);
}

// system.db of the machine through a connection of the test's own, as an
// older build of the machine would have left it.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& root) {
    EXPECT_EQ(sqlite3_open((root + "/system.db").c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 10000);
  }
  ~RawDatabase() { sqlite3_close(db_); }
  void Run(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : sql);
    sqlite3_free(message);
  }
  std::string One(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    std::string text;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* column = sqlite3_column_text(stmt, 0);
      text = column ? reinterpret_cast<const char*>(column) : "";
    }
    sqlite3_finalize(stmt);
    return text;
  }
  // Every folded column written as the Latin-1 folds, and the file marked
  // as one from before the upcase table.
  void FoldAsLatin1() {
    sqlite3_create_function(
        db_, "latin_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* context, int, sqlite3_value** args) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
          std::string folded = LatinFold(text ? text : "");
          sqlite3_result_text(context, folded.c_str(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
    Run("BEGIN");
    for (auto [table, source] : {std::pair{"registry_keys", "name"}, std::pair{"registry_values", "name"},
                                 std::pair{"service_state", "name"}, std::pair{"service_handles", "folded"}}) {
      if (One(std::string("SELECT name FROM sqlite_master WHERE name = '") + table + "'").empty()) continue;
      Run(std::string("UPDATE ") + table + " SET folded = latin_fold(" + source + ")");
    }
    Run("PRAGMA user_version = 0; COMMIT");
  }

 private:
  sqlite3* db_ = nullptr;
};

// This process opens the machine's database again, as a new process would.
void Reopen(const TempMachine& machine) {
  {
    TempMachine other;
    Database::Current();
  }
  platform::SelectMachine(machine.Root());
  ASSERT_FALSE(platform::PrepareMachine());
}

// The key made or opened; dropped at once, it is closed at once.
UniqueKey Create(std::u16string_view path, std::uint32_t* disposition = nullptr) {
  UniqueKey key;
  EXPECT_EQ(RegCreateKeyEx(HkeyLocalMachine(), path, u"", 0, kKeyAllAccess, key.Receive(), disposition), kSuccess);
  return key;
}

TEST(FoldedNamesUpgrade, NamesBeyondLatin1AreFoundOnAnOlderMachine) {
  TempMachine machine;
  UniqueKey key = Create(u"SOFTWARE\\Zentris\\σα");
  std::uint8_t one[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(key.Get(), u"ωmega", kRegDword, one, 4), kSuccess);
  ASSERT_EQ(RegSetValueEx(key.Get(), u"Äther", kRegDword, one, 4), kSuccess);
  key.Reset();
  UniqueServiceHandle manager(OpenSCManager(std::nullopt, std::nullopt, kScManagerAllAccess));
  UniqueServiceHandle service(CreateService(manager.Get(), u"ZentrisСлужба", u"ZentrisСлужба", kServiceAllAccess,
                                            kServiceWin32OwnProcess, kServiceDemandStart, kServiceErrorNormal,
                                            u"C:\\Missing\\gateway.exe"));
  ASSERT_TRUE(service);
  service.Reset();
  manager.Reset();
  RawDatabase raw(machine.Root());
  raw.FoldAsLatin1();
  ASSERT_EQ(raw.One("SELECT folded FROM registry_keys WHERE name = 'σα'"), "σα");

  Reopen(machine);
  EXPECT_EQ(Database::Current().UserVersion(), kUpcaseFoldsVersion);
  EXPECT_EQ(raw.One("SELECT folded FROM registry_keys WHERE name = 'σα'"), "ΣΑ");
  UniqueKey found;
  ASSERT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\ZENTRIS\\ΣΑ", 0, kKeyAllAccess, found.Receive()), kSuccess);
  for (std::u16string_view name : {u"ΩMEGA", u"äTHER"}) {
    EXPECT_EQ(RegQueryValueEx(found.Get(), name, nullptr, nullptr, nullptr), kSuccess) << WideToUtf8(name);
  }
  found.Reset();
  std::uint32_t disposition = 0;
  Create(u"SOFTWARE\\Zentris\\Σα", &disposition);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  manager.Reset(OpenSCManager(std::nullopt, std::nullopt, kScManagerAllAccess));
  service.Reset(OpenService(manager.Get(), u"ZENTRISСЛУЖБА", kServiceAllAccess));
  EXPECT_TRUE(service);
  service.Reset();
  manager.Reset();

  // Once: a file that says it holds the new folds is taken as it is.
  raw.Run("UPDATE registry_keys SET folded = 'untouched' WHERE name = 'σα'");
  Reopen(machine);
  EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\Zentris\\σα", 0, kKeyRead, found.Receive()), kFileNotFound);
  EXPECT_EQ(raw.One("SELECT folded FROM registry_keys WHERE name = 'σα'"), "untouched");
}

TEST(FoldedNamesUpgrade, ProcessesThatOpenAnOlderMachineTogetherAllFindTheNames) {
  TempMachine machine;
  Create(u"SOFTWARE\\Zentris\\σα");
  RawDatabase(machine.Root()).FoldAsLatin1();
  // Each child opens the file anew; one of them upgrades it, the others wait
  // for that and then read the new folds.
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      KeyHandle key = nullptr;
      _exit(RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\Zentris\\ΣΑ", 0, kKeyRead, &key) == kSuccess ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(RawDatabase(machine.Root()).One("PRAGMA user_version"), std::to_string(kUpcaseFoldsVersion));
}

// A snapshot is read without being opened as a machine, so without the
// upgrade: its service states are found by their names all the same.
TEST(FoldedNamesUpgrade, AnOlderFileIsReadForAComparisonAsItsNamesSay) {
  TempMachine machine;
  UniqueServiceHandle manager(OpenSCManager(std::nullopt, std::nullopt, kScManagerAllAccess));
  UniqueServiceHandle service(CreateService(manager.Get(), u"ZentrisСлужба", u"ZentrisСлужба", kServiceAllAccess,
                                            kServiceWin32OwnProcess, kServiceDemandStart, kServiceErrorNormal,
                                            u"C:\\Missing\\gateway.exe"));
  ASSERT_TRUE(service);
  EXPECT_FALSE(StartService(service.Get()));  // its program is missing: exit code 2
  service.Reset();
  manager.Reset();
  RawDatabase(machine.Root()).FoldAsLatin1();

  machine_copy::MachineContent content;
  ASSERT_TRUE(machine_copy::ReadMachineContent(machine.Root(), machine_copy::ServiceReading::kAsRecorded, content));
  auto found = content.services.find(u"ZENTRISСЛУЖБА");
  ASSERT_NE(found, content.services.end());
  EXPECT_EQ(found->second.exitCode, kFileNotFound);
}

TEST(FoldedNamesUpgrade, NamesThatBecomeOneLeaveTheFileAsItWas) {
  TempMachine machine;
  Create(u"SOFTWARE\\Zentris\\σα");
  Create(u"SOFTWARE\\Zentris\\ключ");
  RawDatabase raw(machine.Root());
  raw.FoldAsLatin1();
  // Two keys an older machine kept apart: the Latin-1 folds differ.
  raw.Run(
      "INSERT INTO registry_keys(parent, name, folded) SELECT parent, 'ΣΑ', 'ΣΑ' FROM registry_keys"
      " WHERE name = 'σα'");

  Reopen(machine);
  UniqueKey key;
  EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE\\Zentris", 0, kKeyRead, key.Receive()), kRegistryCorrupt);
  std::string problem = LastDatabaseProblem();
  EXPECT_NE(problem.find("\"σα\""), std::string::npos) << problem;
  EXPECT_NE(problem.find("\"ΣΑ\""), std::string::npos) << problem;
  EXPECT_EQ(raw.One("PRAGMA user_version"), "0");
  EXPECT_EQ(raw.One("SELECT folded FROM registry_keys WHERE name = 'ключ'"), "ключ");
}

}  // namespace
}  // namespace platform::posix
