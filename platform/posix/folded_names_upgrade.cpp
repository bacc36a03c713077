#include "folded_names_upgrade.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "system_db.h"

namespace platform::posix {
namespace {

struct FoldedColumn {
  const char* table;
  // What the fold is made from: the row's name, or, for a service handle,
  // the fold it holds (an old fold folds again to the new one, since the old
  // folds only upper-cased letters that the table upper-cases alike).
  const char* source;
  // The column within which folds are unique ("" where the table has none).
  const char* scope;
  const char* what;  // for the message: "two ... differ only in case"
};

constexpr FoldedColumn kFoldedColumns[] = {
    {"registry_keys", "name", "parent", "subkeys of one key"},
    {"registry_values", "name", "key", "values of one key"},
    {"service_state", "name", "", "services"},
    {"service_handles", "folded", "", "service handles"},
};

bool TableExists(Database& db, const char* table) {
  Statement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  return s.Bind(1, std::string_view(table)).Step();
}

std::string Fold(const std::string& name) { return WideToUtf8(UpperCase(Utf8ToWide(name))); }

// The name that already holds `folded` beside the row being changed.
std::string Holder(Database& db, const FoldedColumn& column, std::int64_t rowid, const std::string& folded) {
  std::string sql =
      std::string("SELECT ") + column.source + " FROM " + column.table + " WHERE folded = ?1 AND rowid != ?2";
  if (*column.scope) {
    sql += std::string(" AND ") + column.scope + " IS (SELECT " + column.scope + " FROM " + column.table +
           " WHERE rowid = ?2)";
  }
  Statement s(db, sql);
  s.Bind(1, folded).Bind(2, rowid);
  return s.Step() ? s.Text(0) : std::string();
}

void Refold(Database& db, const FoldedColumn& column) {
  struct Change {
    std::int64_t rowid;
    std::string name;
    std::string folded;
  };
  std::vector<Change> changed;
  {
    Statement rows(db, std::string("SELECT rowid, ") + column.source + ", folded FROM " + column.table);
    while (rows.Step()) {
      std::string folded = Fold(rows.Text(1));
      if (folded != rows.Text(2)) changed.push_back({rows.Int(0), rows.Text(1), std::move(folded)});
    }
  }
  Statement update(db, std::string("UPDATE ") + column.table + " SET folded = ?1 WHERE rowid = ?2");
  for (const auto& [rowid, name, folded] : changed) {
    update.Reset();
    update.Bind(1, folded).Bind(2, rowid);
    try {
      update.Run();
    } catch (const DatabaseError& e) {
      if ((e.SqliteCode() & 0xff) != SQLITE_CONSTRAINT) throw;
      // Windows holds no such pair: the machine cannot be used until one of
      // them is renamed, and nothing of it is changed meanwhile.
      update.Reset();
      throw DatabaseError(
          db.Path() + ": two " + column.what + ", \"" + Holder(db, column, rowid, folded) + "\" and \"" + name +
              "\", differ only in case and cannot both stay on a machine that compares names as Windows does;" +
              " system.db is left as it was",
          SQLITE_CORRUPT);
    }
  }
}

}  // namespace

void UpgradeFoldedNames(Database& db) {
  // Another process may have done it since this one looked.
  if (db.UserVersion() >= kUpcaseFoldsVersion) return;
  for (const auto& column : kFoldedColumns) {
    if (TableExists(db, column.table)) Refold(db, column);
  }
  db.Execute("PRAGMA user_version = " + std::to_string(kUpcaseFoldsVersion));
}

}  // namespace platform::posix
