#include "system_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "files/throwaway_copy.h"
#include "folded_names_upgrade.h"
#include "machine_admin/machine.h"
#include "machine_admin/registry_transaction.h"

namespace platform::posix {
namespace {

// How long one process waits for another's write transaction before the
// operation fails: generous, since a writer holds the lock for milliseconds.
constexpr int kBusyTimeoutMs = 10000;
constexpr auto kBeginDeadline = std::chrono::seconds(60);

// The open connection to system.db and the process it belongs to: a child
// made by fork() must not use its parent's connection, so it opens its own.
// Alive as long as the process; a cache of the machine's database, made
// again for another machine.
struct Connection {
  std::mutex mutex;
  std::unique_ptr<Database> db;
  pid_t owner = 0;
};
Connection& TheConnection() {
  static Connection connection;
  return connection;
}

// One transaction at a time in the process, nested ones joining it: each
// thread's depth says whether it is inside one.
std::recursive_mutex& TransactionGate() {
  static std::recursive_mutex m;
  return m;
}
thread_local int transactionDepth = 0;

// The last failure of the database, for the tools' messages.
struct LastProblem {
  std::mutex mutex;
  std::string text;
};
LastProblem& Problem() {
  static LastProblem problem;
  return problem;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void Transact(Database& db, TransactionKind kind, const std::function<void(Database&)>& body);

}  // namespace

struct DatabaseAccess {
  static Database* Make(std::string path) { return new Database(std::move(path)); }
};

Status DatabaseError::AsStatus() const {
  switch (sqliteCode_ & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return kRegistryCorrupt;
    default:
      return kRegistryIoFailed;
  }
}

std::string LastDatabaseProblem() {
  std::lock_guard<std::mutex> lock(Problem().mutex);
  return Problem().text;
}

void NoteDatabaseProblem(const std::string& text) {
  std::lock_guard<std::mutex> lock(Problem().mutex);
  Problem().text = text;
}

Database::Database(std::string path) : path_(std::move(path)) {}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

DatabaseError Database::Error(int code, std::string_view what) const {
  std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  return DatabaseError(path_ + ": " + reason + " (" + std::string(what) + ")", code);
}

void Database::Open() {
  int rc = sqlite3_open_v2(path_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) throw Error(rc, "opening the machine's database");
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The journal mode is asked for first: it is the first read of the file,
  // so a damaged or foreign file is found here rather than half way through.
  // While another process is still creating a new file the switch can be
  // refused (busy, or the old mode stays): that passes, so try again.
  auto deadline = std::chrono::steady_clock::now() + kBeginDeadline;
  for (;;) {
    try {
      Statement mode(*this, "PRAGMA journal_mode=WAL");
      if (mode.Step() && mode.Text(0) == "wal") break;
    } catch (const DatabaseError& e) {
      if ((e.SqliteCode() & 0xff) != SQLITE_BUSY) throw;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw DatabaseError(path_ + ": the database cannot use write-ahead logging", SQLITE_CANTOPEN);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // With write-ahead logging, NORMAL syncs at checkpoints, not at each
  // commit: a committed transaction survives its process being killed, the
  // file is never left damaged, and only a power loss or a host crash can
  // take back the last commits, as Windows writes its registry lazily too.
  // A throwaway copy's database is never synced: it is deleted, not kept.
  const bool throwaway = LiesInThrowawayCopyRoot(path_);
  Execute(throwaway ? "PRAGMA synchronous=OFF; PRAGMA foreign_keys=ON"
                    : "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  {
    Statement check(*this, "PRAGMA schema_version");
    check.Step();
  }
  // After the statement above has ended: a statement left open holds the
  // snapshot it read, and no write transaction can begin on it.
  if (UserVersion() < kUpcaseFoldsVersion) {
    Transact(*this, TransactionKind::kWrite, UpgradeFoldedNames);
  }
}

int Database::UserVersion() {
  Statement version(*this, "PRAGMA user_version");
  version.Step();
  return static_cast<int>(version.Int(0));
}

Database& Database::Current() {
  std::lock_guard<std::mutex> lock(TheConnection().mutex);
  const Machine* machine = CurrentMachine();
  if (!machine) {
    throw DatabaseError("the machine cannot be used: " + LoadError(), SQLITE_CANTOPEN);
  }
  Connection& connection = TheConnection();
  if (connection.db && connection.owner != getpid()) {
    // Inherited through fork(): the parent still owns it; leave it alone.
    (void)connection.db.release();
  }
  if (connection.db && connection.db->Path() != machine->DatabasePath()) connection.db.reset();
  if (!connection.db) {
    std::unique_ptr<Database> db(DatabaseAccess::Make(machine->DatabasePath()));
    db->Open();
    connection.db = std::move(db);
    connection.owner = getpid();
  }
  return *connection.db;
}

void Database::Require(const Schema& schema) {
  const char* sql = schema.sql;
  Require(schema.name, [sql](Database& db) { db.Execute(sql); });
}

void Database::Require(const std::string& name, const std::function<void(Database&)>& create) {
  auto required = [&] { return std::find(schemas_.begin(), schemas_.end(), name) != schemas_.end(); };
  {
    std::lock_guard<std::mutex> lock(schemasMutex_);
    if (required()) return;
  }
  bool standalone = transactionDepth == 0;
  // Two threads may both get here: the transactions take turns, and the
  // areas' creation is made to run again harmlessly, as in another process.
  if (standalone) {
    // Tables that exist already need no write lock (CREATE ... IF NOT EXISTS
    // then writes nothing): a reader does not wait for another process's
    // long write. Only a schema still to be made takes the write path.
    try {
      InTransaction(TransactionKind::kRead, create);
      std::lock_guard<std::mutex> lock(schemasMutex_);
      if (!required()) schemas_.push_back(name);
      return;
    } catch (const DatabaseError& e) {
      const int code = e.SqliteCode() & 0xff;
      if (code != SQLITE_BUSY && code != SQLITE_LOCKED) throw;
    }
  }
  InTransaction(TransactionKind::kWrite, create);
  // Inside a caller's transaction the tables exist only once it commits.
  if (standalone) {
    std::lock_guard<std::mutex> lock(schemasMutex_);
    if (!required()) schemas_.push_back(name);
  }
}

void Database::Execute(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw DatabaseError(path_ + ": " + reason, rc);
  }
}

namespace {

// Begins, runs and commits one transaction on `db`, rolling it back when
// `body` throws.
void Transact(Database& db, TransactionKind kind, const std::function<void(Database&)>& body) {
  const char* begin = kind == TransactionKind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
  auto deadline = std::chrono::steady_clock::now() + kBeginDeadline;
  for (;;) {
    int rc = Exec(db.Raw(), begin);
    if (rc == SQLITE_OK) break;
    bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    if (!busy || std::chrono::steady_clock::now() > deadline) throw db.Error(rc, "starting a transaction");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ++transactionDepth;
  try {
    body(db);
    // With write-ahead logging the write lock is already held, so a failing
    // commit is not worth waiting for (it means statements are still open).
    if (int rc = Exec(db.Raw(), "COMMIT"); rc != SQLITE_OK) throw db.Error(rc, "committing");
  } catch (...) {
    // SQLite may have rolled back already (after an I/O error); then this
    // rollback just reports that no transaction is active.
    if (!sqlite3_get_autocommit(db.Raw())) Exec(db.Raw(), "ROLLBACK");
    --transactionDepth;
    throw;
  }
  --transactionDepth;
}

}  // namespace

void InTransaction(TransactionKind kind, const std::function<void(Database&)>& body) {
  std::lock_guard<std::recursive_mutex> gate(TransactionGate());
  Database& db = Database::Current();
  if (transactionDepth > 0) {
    body(db);
    return;
  }
  Transact(db, kind, body);
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db.Raw(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throw db.Error(rc, "preparing a statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t empty = 0;
  sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw db_.Error(rc, "reading or writing");
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

}  // namespace platform::posix
