#include "service_store.h"

#include <cstring>
#include <functional>

#include "platform/services.h"
#include "platform/text.h"

namespace platform::posix {
namespace {

const Schema kServiceSchema{
    "services",
    "CREATE TABLE IF NOT EXISTS service_state("
    " folded TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " state INTEGER NOT NULL,"
    " controls_accepted INTEGER NOT NULL,"
    " exit_code INTEGER NOT NULL,"
    " specific_exit_code INTEGER NOT NULL,"
    " checkpoint INTEGER NOT NULL,"
    " wait_hint INTEGER NOT NULL,"
    " pid INTEGER NOT NULL,"
    " pid_start INTEGER NOT NULL,"
    " start_token INTEGER NOT NULL,"
    " connected INTEGER NOT NULL,"
    " start_arguments BLOB NOT NULL,"
    " control_sequence INTEGER NOT NULL,"
    " control_code INTEGER NOT NULL,"
    " control_answered INTEGER NOT NULL,"
    " marked_for_delete INTEGER NOT NULL,"
    " deletion_refused INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS service_handles("
    " id INTEGER PRIMARY KEY,"
    " folded TEXT NOT NULL,"
    " pid INTEGER NOT NULL,"
    " pid_start INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS service_handles_by_service ON service_handles(folded);"};

constexpr const char* kColumns =
    "folded, name, state, controls_accepted, exit_code, specific_exit_code, checkpoint, wait_hint,"
    " pid, pid_start, start_token, connected, start_arguments, control_sequence, control_code,"
    " control_answered, marked_for_delete, deletion_refused";

// Start arguments stored as UTF-16 texts, each ended by a NUL.
std::vector<std::uint8_t> PackArguments(const std::vector<std::u16string>& arguments) {
  std::u16string joined;
  for (const auto& argument : arguments) {
    joined += argument;
    joined.push_back(u'\0');
  }
  std::vector<std::uint8_t> bytes(joined.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), joined.data(), bytes.size());
  return bytes;
}

std::vector<std::u16string> UnpackArguments(const std::vector<std::uint8_t>& bytes) {
  std::u16string joined(bytes.size() / 2, u'\0');
  if (!joined.empty()) std::memcpy(joined.data(), bytes.data(), joined.size() * 2);
  std::vector<std::u16string> arguments;
  std::size_t begin = 0;
  for (std::size_t end; (end = joined.find(u'\0', begin)) != joined.npos; begin = end + 1) {
    arguments.push_back(joined.substr(begin, end - begin));
  }
  return arguments;
}

std::uint32_t U32(const Statement& s, int column) { return static_cast<std::uint32_t>(s.Int(column)); }

std::optional<ServiceRow> Select(Database& db, const char* where, const std::function<void(Statement&)>& bind) {
  Statement select(db, std::string("SELECT ") + kColumns + " FROM service_state WHERE " + where);
  bind(select);
  if (!select.Step()) return std::nullopt;
  ServiceRow row;
  row.folded = select.Text(0);
  row.name = Utf8ToWide(select.Text(1));
  row.state = U32(select, 2);
  row.controlsAccepted = U32(select, 3);
  row.exitCode = U32(select, 4);
  row.specificExitCode = U32(select, 5);
  row.checkPoint = U32(select, 6);
  row.waitHint = U32(select, 7);
  row.process = {select.Int(8), select.Int(9)};
  row.startToken = select.Int(10);
  row.connected = select.Int(11) != 0;
  row.startArguments = UnpackArguments(select.Blob(12));
  row.controlSequence = select.Int(13);
  row.controlCode = U32(select, 14);
  row.controlAnswered = select.Int(15);
  row.markedForDelete = select.Int(16) != 0;
  row.deletionRefused = select.Int(17) != 0;
  return row;
}

std::optional<ServiceRow> LoadRow(Database& db, const std::string& folded) {
  return Select(db, "folded = ?1", [&](Statement& s) { s.Bind(1, folded); });
}

// Drops the handles of processes that have ended, then counts the rest.
int LiveHandleCount(Database& db, const std::string& folded) {
  std::vector<std::int64_t> stale;
  int live = 0;
  {
    Statement select(db, "SELECT id, pid, pid_start FROM service_handles WHERE folded = ?1");
    select.Bind(1, folded);
    while (select.Step()) {
      if (IsAlive({select.Int(1), select.Int(2)})) {
        ++live;
      } else {
        stale.push_back(select.Int(0));
      }
    }
  }
  for (auto id : stale) RemoveHandleRow(db, id);
  return live;
}

}  // namespace

void RequireServiceTables() { Database::Current().Require(kServiceSchema); }

std::string FoldedServiceName(std::u16string_view name) { return WideToUtf8(UpperCase(name)); }

std::optional<ServiceRow> PeekRow(Database& db, std::int64_t startToken) {
  return Select(db, "start_token = ?1", [&](Statement& s) { s.Bind(1, startToken); });
}

void SaveRow(Database& db, const ServiceRow& row) {
  Statement save(db, std::string("INSERT OR REPLACE INTO service_state(") + kColumns +
                         ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15,"
                         " ?16, ?17, ?18)");
  auto arguments = PackArguments(row.startArguments);
  save.Bind(1, row.folded)
      .Bind(2, WideToUtf8(row.name))
      .Bind(3, std::int64_t{row.state})
      .Bind(4, std::int64_t{row.controlsAccepted})
      .Bind(5, std::int64_t{row.exitCode})
      .Bind(6, std::int64_t{row.specificExitCode})
      .Bind(7, std::int64_t{row.checkPoint})
      .Bind(8, std::int64_t{row.waitHint})
      .Bind(9, row.process.pid)
      .Bind(10, row.process.startTime)
      .Bind(11, row.startToken)
      .Bind(12, std::int64_t{row.connected})
      .BindBlob(13, arguments.data(), arguments.size())
      .Bind(14, row.controlSequence)
      .Bind(15, std::int64_t{row.controlCode})
      .Bind(16, row.controlAnswered)
      .Bind(17, std::int64_t{row.markedForDelete})
      .Bind(18, std::int64_t{row.deletionRefused});
  save.Run();
}

bool RemoveIfReleased(Database& db, const ServiceRow& row) {
  if (!row.markedForDelete || row.state != kServiceStopped) return false;
  if (LiveHandleCount(db, row.folded) > 0) return false;
  DeleteServiceKey(row.name);
  Statement erase(db, "DELETE FROM service_state WHERE folded = ?1");
  erase.Bind(1, row.folded);
  erase.Run();
  return true;
}

std::optional<ServiceRecord> CurrentService(Database& db, std::u16string_view name) {
  std::string folded = FoldedServiceName(name);
  auto config = ReadServiceConfig(name);
  auto row = LoadRow(db, folded);
  if (!config) {
    // The key went some other way (a registry edit): forget its state too.
    if (row) {
      Statement erase(db, "DELETE FROM service_state WHERE folded = ?1");
      erase.Bind(1, folded);
      erase.Run();
    }
    return std::nullopt;
  }
  if (!row) {
    row.emplace();
    row->folded = folded;
    row->name = SpelledServiceName(name).value_or(std::u16string(name));
    SaveRow(db, *row);
  }
  if (row->process.pid != 0 && !IsAlive(row->process)) {
    if (row->state != kServiceStopped) {
      row->state = kServiceStopped;
      row->exitCode = kProcessAborted;
      row->specificExitCode = 0;
    }
    row->checkPoint = 0;
    row->waitHint = 0;
    row->controlsAccepted = 0;
    row->process = {};
    row->connected = false;
    SaveRow(db, *row);
  }
  if (RemoveIfReleased(db, *row)) return std::nullopt;
  return ServiceRecord{*config, *row};
}

std::int64_t AddHandleRow(Database& db, std::u16string_view name) {
  auto self = CurrentProcessIdentity();
  Statement insert(db, "INSERT INTO service_handles(folded, pid, pid_start) VALUES (?1, ?2, ?3)");
  insert.Bind(1, FoldedServiceName(name)).Bind(2, self.pid).Bind(3, self.startTime);
  insert.Run();
  Statement id(db, "SELECT last_insert_rowid()");
  id.Step();
  return id.Int(0);
}

void RemoveHandleRow(Database& db, std::int64_t id) {
  Statement erase(db, "DELETE FROM service_handles WHERE id = ?1");
  erase.Bind(1, id);
  erase.Run();
}

}  // namespace platform::posix
