#include "system_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "machine_admin/registry_transaction.h"
#include "platform/registry.h"
#include "support/temp_machine.h"

namespace platform::posix {
namespace {

using zentris::test::TempMachine;

const Schema kNotes{"test_notes", "CREATE TABLE IF NOT EXISTS test_notes(id INTEGER PRIMARY KEY, text TEXT)"};

std::int64_t CountNotes() {
  std::int64_t count = -1;
  InTransaction(TransactionKind::kRead, [&](Database& db) {
    Statement s(db, "SELECT COUNT(*) FROM test_notes");
    s.Step();
    count = s.Int(0);
  });
  return count;
}

TEST(SystemDb, OpensInWalModeWithForeignKeysAndRunsEachSchemaOnce) {
  TempMachine machine;
  Database& db = Database::Current();
  EXPECT_EQ(db.Path(), machine.Root() + "/system.db");
  {
    Statement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    Statement keys(db, "PRAGMA foreign_keys");
    ASSERT_TRUE(keys.Step());
    EXPECT_EQ(keys.Int(0), 1);
  }
  db.Require(kNotes);
  db.Require(kNotes);
  EXPECT_EQ(CountNotes(), 0);
}

TEST(SystemDb, ThrowInsideATransactionRollsEverythingBack) {
  TempMachine machine;
  Database::Current().Require(kNotes);
  EXPECT_THROW(InTransaction(TransactionKind::kWrite,
                             [](Database& db) {
                               Statement(db, "INSERT INTO test_notes(text) VALUES('a')").Run();
                               // A nested call joins the outer transaction and goes with it.
                               InTransaction(TransactionKind::kWrite, [](Database& inner) {
                                 Statement(inner, "INSERT INTO test_notes(text) VALUES('b')").Run();
                               });
                               throw std::runtime_error("stop");
                             }),
               std::runtime_error);
  EXPECT_EQ(CountNotes(), 0);
  InTransaction(TransactionKind::kWrite, [](Database& db) {
    Statement(db, "INSERT INTO test_notes(text) VALUES(?)").Bind(1, std::string_view("c")).Run();
  });
  EXPECT_EQ(CountNotes(), 1);
}

TEST(SystemDb, UnusableFilesAreReportedWithTheirPathAndRegistryStatus) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& path);
    const char* reason;
    Status status;
  };
  const Case cases[] = {
      {"foreign file", [](const std::string& path) { TempMachine::WriteFile(path, std::string(4096, 'x')); },
       "file is not a database", kRegistryCorrupt},
      {"directory", [](const std::string& path) { std::filesystem::create_directories(path); },
       "unable to open database file", kRegistryIoFailed},
  };
  for (const auto& c : cases) {
    TempMachine machine;
    const std::string path = machine.Root() + "/system.db";
    c.spoil(path);
    try {
      Database::Current();
      ADD_FAILURE() << c.what << " was opened";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + ": " + c.reason, 0), 0u) << e.what();
      EXPECT_EQ(e.AsStatus(), c.status) << c.what;
    }
    // Through the registry: the status, and the reason kept for the tools.
    KeyHandle key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HkeyLocalMachine(), u"SOFTWARE", 0, kKeyRead, &key), c.status) << c.what;
    EXPECT_EQ(LastDatabaseProblem().rfind(path + ": " + c.reason, 0), 0u) << LastDatabaseProblem();
  }
}

}  // namespace
}  // namespace platform::posix
