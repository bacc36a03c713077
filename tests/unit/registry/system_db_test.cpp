#include "../../../platform/posix/system_db.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(SystemDb, ForeignFileIsReportedWithItsPath) {
  TempMachine machine;
  TempMachine::WriteFile(machine.Root() + "/system.db", std::string(4096, 'x'));
  try {
    Database::Current();
    FAIL() << "a file that is no database was opened";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(machine.Root() + "/system.db"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    EXPECT_EQ(e.AsStatus(), kRegistryCorrupt);
  }
}

}  // namespace
}  // namespace platform::posix
