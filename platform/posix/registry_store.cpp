#include "registry_store.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace platform::posix::registry {
namespace {

constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS registry_keys_by_name ON registry_keys(parent, folded);
CREATE TABLE IF NOT EXISTS registry_values(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS registry_values_by_name ON registry_values(key, folded);
)sql";

std::string Folded(std::u16string_view name) { return WideToUtf8(UpperCase(name)); }

std::vector<std::uint8_t> StringData(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

KeyId CreatePath(Database& db, std::initializer_list<std::u16string_view> names) {
  KeyId key = kRootKey;
  for (auto name : names) {
    auto found = FindSubkey(db, key, name);
    key = found ? *found : InsertSubkey(db, key, name);
  }
  return key;
}

// A new machine's registry holds what Windows itself puts there and the
// system reads: where the program and common files live, and the place of
// the service registrations.
void CreateRegistry(Database& db) {
  db.Execute(kTables);
  if (KeyExists(db, kRootKey)) return;
  Statement(db, "INSERT INTO registry_keys(id, parent, name, folded) VALUES(1, NULL, ?, ?)")
      .Bind(1, std::string_view("HKEY_LOCAL_MACHINE"))
      .Bind(2, std::string_view("HKEY_LOCAL_MACHINE"))
      .Run();
  KeyId current = CreatePath(db, {u"SOFTWARE", u"Microsoft", u"Windows", u"CurrentVersion"});
  for (auto [name, text] : {std::pair{u"ProgramFilesDir", u"C:\\Program Files"},
                            std::pair{u"CommonFilesDir", u"C:\\Program Files\\Common Files"}}) {
    auto data = StringData(text);
    StoreValue(db, current, name, kRegSz, data.data(), data.size());
  }
  CreatePath(db, {u"SYSTEM", u"CurrentControlSet", u"Services"});
}

}  // namespace

Database& RegistryDatabase() {
  Database& db = Database::Current();
  db.Require("registry", CreateRegistry);
  return db;
}

bool KeyExists(Database& db, KeyId key) {
  Statement s(db, "SELECT 1 FROM registry_keys WHERE id = ?");
  return s.Bind(1, key).Step();
}

std::u16string KeyName(Database& db, KeyId key) {
  Statement s(db, "SELECT name FROM registry_keys WHERE id = ?");
  return s.Bind(1, key).Step() ? Utf8ToWide(s.Text(0)) : std::u16string();
}

int KeyDepth(Database& db, KeyId key) {
  Statement s(db,
              "WITH RECURSIVE above(id) AS ("
              "  SELECT parent FROM registry_keys WHERE id = ?"
              "  UNION ALL SELECT registry_keys.parent FROM registry_keys JOIN above ON registry_keys.id = above.id) "
              "SELECT count(id) FROM above");
  return s.Bind(1, key).Step() ? static_cast<int>(s.Int(0)) : 0;
}

std::optional<KeyId> FindSubkey(Database& db, KeyId parent, std::u16string_view name) {
  Statement s(db, "SELECT id FROM registry_keys WHERE parent = ? AND folded = ?");
  std::string folded = Folded(name);
  if (!s.Bind(1, parent).Bind(2, folded).Step()) return std::nullopt;
  return s.Int(0);
}

KeyId InsertSubkey(Database& db, KeyId parent, std::u16string_view name) {
  Statement s(db, "INSERT INTO registry_keys(parent, name, folded) VALUES(?, ?, ?) RETURNING id");
  std::string text = WideToUtf8(name);
  std::string folded = Folded(name);
  s.Bind(1, parent).Bind(2, text).Bind(3, folded);
  if (!s.Step()) throw DatabaseError(db.Path() + ": a new key got no id", 0);
  return s.Int(0);
}

std::vector<std::u16string> SubkeyNames(Database& db, KeyId key) {
  Statement s(db, "SELECT name FROM registry_keys WHERE parent = ? ORDER BY folded");
  s.Bind(1, key);
  std::vector<std::u16string> names;
  while (s.Step()) names.push_back(Utf8ToWide(s.Text(0)));
  return names;
}

bool HasSubkeys(Database& db, KeyId key) {
  Statement s(db, "SELECT 1 FROM registry_keys WHERE parent = ? LIMIT 1");
  return s.Bind(1, key).Step();
}

void RemoveKey(Database& db, KeyId key) {
  // The foreign keys cascade to the values and the keys below.
  Statement(db, "DELETE FROM registry_keys WHERE id = ?").Bind(1, key).Run();
}

void ClearKey(Database& db, KeyId key) {
  Statement(db, "DELETE FROM registry_values WHERE key = ?").Bind(1, key).Run();
  Statement(db, "DELETE FROM registry_keys WHERE parent = ?").Bind(1, key).Run();
}

std::optional<StoredValue> FindValue(Database& db, KeyId key, std::u16string_view name) {
  Statement s(db, "SELECT name, type, data FROM registry_values WHERE key = ? AND folded = ?");
  std::string folded = Folded(name);
  if (!s.Bind(1, key).Bind(2, folded).Step()) return std::nullopt;
  return StoredValue{Utf8ToWide(s.Text(0)), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)};
}

void StoreValue(Database& db, KeyId key, std::u16string_view name, std::uint32_t type,
                const std::uint8_t* data, std::size_t size) {
  std::string text = WideToUtf8(name);
  std::string folded = Folded(name);
  Statement s(db,
              "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
              "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, key).Bind(2, text).Bind(3, folded).Bind(4, static_cast<std::int64_t>(type));
  s.BindBlob(5, data, size).Run();
}

bool RemoveValue(Database& db, KeyId key, std::u16string_view name) {
  Statement s(db, "DELETE FROM registry_values WHERE key = ? AND folded = ? RETURNING id");
  std::string folded = Folded(name);
  bool removed = s.Bind(1, key).Bind(2, folded).Step();
  s.Run();
  return removed;
}

std::vector<StoredValue> Values(Database& db, KeyId key) {
  Statement s(db, "SELECT name, type, data FROM registry_values WHERE key = ? ORDER BY id");
  s.Bind(1, key);
  std::vector<StoredValue> values;
  while (s.Step()) {
    values.push_back({Utf8ToWide(s.Text(0)), static_cast<std::uint32_t>(s.Int(1)), s.Blob(2)});
  }
  return values;
}

}  // namespace platform::posix::registry
