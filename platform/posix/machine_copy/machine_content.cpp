#include "machine_admin/machine_content.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "../files/dos_attributes.h"
#include "../services/process_identity.h"
#include "database_content.h"
#include "database_file.h"
#include "file_hash.h"
#include "machine_admin/machine.h"
#include "parallel_for.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/status.h"
#include "platform/text.h"

namespace platform::posix::machine_copy {
namespace {

constexpr unsigned kReadingThreads = 4;
constexpr char16_t kServicesKey[] = u"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\";

std::u16string ValueIndex(std::u16string_view foldedKey, std::u16string_view name) {
  std::u16string index(foldedKey);
  index += u'\n';
  index += UpperCase(name);
  return index;
}

// One prepared query over a database file, stepped row by row.
class Query {
 public:
  Query(const DatabaseFile& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Raw(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      outcome_ = MachineError{db.Path() + ": " + sqlite3_errmsg(db.Raw())};
    }
  }
  ~Query() { sqlite3_finalize(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool Next() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) outcome_ = MachineError{db_.Path() + ": " + sqlite3_errmsg(db_.Raw())};
    return false;
  }
  void Bind(int index, const std::string& text) { sqlite3_bind_text(stmt_, index, text.c_str(), -1, SQLITE_TRANSIENT); }
  void Bind(int index, std::int64_t number) { sqlite3_bind_int64(stmt_, index, number); }
  // Steps the query again from its first row.
  void Reset() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::u16string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return Utf8ToWide(text ? text : "");
  }
  std::vector<std::uint8_t> Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    return data ? std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, column))
                : std::vector<std::uint8_t>();
  }
  // How the query went once Next() is false: a failure to prepare or to step.
  const Expected<void>& Outcome() const { return outcome_; }

 private:
  const DatabaseFile& db_;
  sqlite3_stmt* stmt_ = nullptr;
  Expected<void> outcome_;
};

// The keys whose values a narrowed read takes: those named, the keys below
// them (a renamed or moved key takes its subkeys' paths along) and every
// service's key, whose values make the service.
template <typename Rows, typename PathOf>
KeyIds ValueKeysToRead(const Rows& rows, PathOf& pathOf, const KeyIds& named) {
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
  for (const auto& [id, row] : rows) children[row.parent].push_back(id);
  KeyIds chosen;
  std::vector<std::int64_t> pending(named.begin(), named.end());
  const std::u16string services = kServicesKey;
  for (const auto& [id, row] : rows) {
    if (pathOf(id).folded.starts_with(services)) pending.push_back(id);
  }
  while (!pending.empty()) {
    std::int64_t id = pending.back();
    pending.pop_back();
    if (!chosen.insert(id).second) continue;
    if (auto below = children.find(id); below != children.end()) {
      pending.insert(pending.end(), below->second.begin(), below->second.end());
    }
  }
  return chosen;
}

// Every key, and the values of every key or, with `valueKeys`, of the keys
// ValueKeysToRead chooses from them.
Expected<void> ReadRegistry(const DatabaseFile& db, MachineContent& content, const KeyIds* valueKeys) {
  if (!db.HasTable("registry_keys") || !db.HasTable("registry_values")) return {};
  struct KeyRow {
    std::int64_t parent;
    std::u16string name;
  };
  std::unordered_map<std::int64_t, KeyRow> rows;
  {
    Query keys(db, "SELECT id, parent, name FROM registry_keys");
    while (keys.Next()) rows[keys.Int(0)] = {keys.IsNull(1) ? 0 : keys.Int(1), keys.Text(2)};
    if (!keys.Outcome()) return keys.Outcome();
  }
  // The path of each key below HKEY_LOCAL_MACHINE, spelled and folded, built
  // once per key.
  struct KeyPath {
    std::u16string spelled;
    std::u16string folded;
  };
  std::unordered_map<std::int64_t, KeyPath> paths;
  std::function<const KeyPath&(std::int64_t)> pathOf = [&](std::int64_t id) -> const KeyPath& {
    if (auto found = paths.find(id); found != paths.end()) return found->second;
    auto row = rows.find(id);
    std::u16string path;
    if (row != rows.end() && row->second.parent != 0 && rows.count(row->second.parent)) {
      const std::u16string& parent = pathOf(row->second.parent).spelled;
      path = parent.empty() ? row->second.name : parent + u"\\" + row->second.name;
    }
    std::u16string folded = UpperCase(path);
    return paths.emplace(id, KeyPath{std::move(path), std::move(folded)}).first->second;
  };
  for (const auto& [id, row] : rows) {
    const KeyPath& path = pathOf(id);
    content.keys.emplace(path.folded, path.spelled);
  }
  auto take = [&](Query& values) {
    while (values.Next()) {
      const KeyPath& key = pathOf(values.Int(0));
      RegistryEntry entry;
      entry.key = key.spelled;
      entry.name = values.Text(1);
      entry.type = static_cast<std::uint32_t>(values.Int(2));
      entry.data = values.Blob(3);
      content.values.emplace(ValueIndex(key.folded, entry.name), std::move(entry));
    }
    return values.Outcome();
  };
  if (!valueKeys) {
    {
      // Room for every value at once: a big map that grows step by step
      // moves each of its entries again at every step.
      Query count(db, "SELECT count(*) FROM registry_values");
      if (count.Next()) content.values.reserve(content.values.size() + static_cast<std::size_t>(count.Int(0)));
      if (!count.Outcome()) return count.Outcome();
    }
    Query values(db, "SELECT key, name, type, data FROM registry_values");
    return take(values);
  }
  Query values(db, "SELECT key, name, type, data FROM registry_values WHERE key = ?1");
  for (std::int64_t id : ValueKeysToRead(rows, pathOf, *valueKeys)) {
    values.Reset();
    values.Bind(1, id);
    if (auto taken = take(values); !taken) return taken;
  }
  return {};
}

const RegistryEntry* FindValue(const MachineContent& content, const std::u16string& foldedKey,
                               std::u16string_view name) {
  auto found = content.values.find(ValueIndex(foldedKey, name));
  return found == content.values.end() ? nullptr : &found->second;
}

std::uint32_t NumberOf(const RegistryEntry* value) {
  if (!value || value->data.size() < 4) return 0;
  return static_cast<std::uint32_t>(value->data[0]) | static_cast<std::uint32_t>(value->data[1]) << 8 |
         static_cast<std::uint32_t>(value->data[2]) << 16 | static_cast<std::uint32_t>(value->data[3]) << 24;
}

// The strings of REG_SZ / REG_MULTI_SZ data (UTF-16LE, NUL-separated).
std::vector<std::u16string> StringsOf(const RegistryEntry* value) {
  std::vector<std::u16string> strings;
  if (!value) return strings;
  std::u16string current;
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
    if (c == u'\0') {
      if (current.empty()) break;
      strings.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) strings.push_back(std::move(current));
  return strings;
}

std::u16string StringOf(const RegistryEntry* value) {
  auto strings = StringsOf(value);
  return strings.empty() ? std::u16string() : strings.front();
}

// A service is a key below Services with a "Type" value, as the manager sees it.
void ReadServiceConfigs(MachineContent& content) {
  std::u16string prefix = kServicesKey;
  for (const auto& [folded, spelled] : content.keys) {
    if (folded.size() <= prefix.size() || folded.compare(0, prefix.size(), prefix) != 0) continue;
    if (folded.find(u'\\', prefix.size()) != std::u16string::npos) continue;
    const RegistryEntry* type = FindValue(content, folded, u"Type");
    if (!type) continue;
    ServiceEntry service;
    service.name = spelled.substr(prefix.size());
    service.type = NumberOf(type);
    service.start = NumberOf(FindValue(content, folded, u"Start"));
    service.errorControl = NumberOf(FindValue(content, folded, u"ErrorControl"));
    service.imagePath = StringOf(FindValue(content, folded, u"ImagePath"));
    if (const RegistryEntry* display = FindValue(content, folded, u"DisplayName")) {
      service.displayName = StringOf(display);
    }
    service.group = StringOf(FindValue(content, folded, u"Group"));
    service.tag = NumberOf(FindValue(content, folded, u"Tag"));
    service.dependencies = StringsOf(FindValue(content, folded, u"DependOnService"));
    service.objectName = StringOf(FindValue(content, folded, u"ObjectName"));
    content.services.emplace(folded.substr(prefix.size()), std::move(service));
  }
}

// The folds a file holds, folded again: one from before the upcase table
// holds folds of Latin-1 letters only, which the table folds on to its own.
bool HeldByLiveHandle(const DatabaseFile& db, const std::u16string& folded) {
  if (!db.HasTable("service_handles")) return false;
  Query handles(db, "SELECT folded, pid, pid_start FROM service_handles");
  while (handles.Next()) {
    if (UpperCase(handles.Text(0)) == folded && IsAlive({handles.Int(1), handles.Int(2)})) return true;
  }
  return false;
}

Expected<void> ReadServiceStates(const DatabaseFile& db, ServiceReading reading, MachineContent& content) {
  if (!db.HasTable("service_state")) return {};
  Query states(db,
               "SELECT folded, state, pid, pid_start, exit_code, specific_exit_code, marked_for_delete"
               " FROM service_state");
  std::vector<std::u16string> released;
  while (states.Next()) {
    std::u16string folded = UpperCase(states.Text(0));  // as for the handles, above
    auto service = content.services.find(folded);
    if (service == content.services.end()) continue;  // its key went: no service any more
    ServiceEntry& entry = service->second;
    entry.state = static_cast<std::uint32_t>(states.Int(1));
    entry.pid = states.Int(2);
    entry.exitCode = static_cast<std::uint32_t>(states.Int(4));
    entry.serviceExitCode = static_cast<std::uint32_t>(states.Int(5));
    entry.markedForDelete = states.Int(6) != 0;
    if (reading == ServiceReading::kLive) {
      // As the service manager reads it the next time it looks.
      if (entry.pid != 0 && !IsAlive({entry.pid, states.Int(3)})) {
        if (entry.state != kServiceStopped) {
          entry.state = kServiceStopped;
          entry.exitCode = kProcessAborted;
          entry.serviceExitCode = 0;
        }
        entry.pid = 0;
      }
      if (entry.markedForDelete && entry.state == kServiceStopped && !HeldByLiveHandle(db, folded)) {
        released.push_back(folded);
      }
    }
    if (entry.state == kServiceStopped) entry.pid = 0;
  }
  for (const auto& folded : released) content.services.erase(folded);
  return states.Outcome();
}

// A regular file found by a walk whose bytes are read afterwards.
// It points into MachineContent::files, whose entries stay where they are
// as the map grows: the reads need no look-up of their own.
struct UnreadFile {
  const std::u16string* folded;  // its key
  FileEntry* entry;
  std::string host;
};

// The size, SHA-256 and attributes of a regular file, read through a
// descriptor (opened in `dirFd`, or by its host path when that is -1).
// `missing`, when given, tells a file that is not there (any more).
Expected<void> ReadFile(int dirFd, const char* name, const std::string& host, FileEntry& entry,
                        bool* missing = nullptr) {
  int file = dirFd >= 0 ? openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                        : open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0 && missing) *missing = errno == ENOENT;
  if (file < 0) return MachineError{"cannot open " + host + ": " + std::strerror(errno)};
  struct stat st {};
  if (fstat(file, &st) == 0) entry.size = static_cast<std::uint64_t>(st.st_size);
  auto hash = Sha256OfFile(file);
  entry.attributes = StoredAttributesOf(file);
  close(file);
  if (!hash) return MachineError{"cannot read " + host + ": " + std::strerror(errno)};
  entry.sha256 = *hash;
  return {};
}

// Walks one drive: every directory and file below its root.
class DriveReader {
 public:
  // With `unhashed`, regular files are listed there instead of being read
  // (their bytes and attributes).
  DriveReader(char letter, MachineContent& content, std::vector<UnreadFile>* unhashed, const ComparisonScope& scope)
      : content_(content), unhashed_(unhashed), unchanged_(scope.unchangedDirectory) {
    prefix_.push_back(static_cast<char16_t>(letter));
    prefix_ += u":";
  }

  Expected<void> Read(const std::string& hostRoot) {
    if (unchanged_ && unchanged_(UpperCase(prefix_))) return {};
    int fd = open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0) return Fail("cannot open the directory", hostRoot);
    return ReadDirectory(fd, hostRoot, prefix_);
  }

 private:
  static MachineError Fail(const std::string& what, const std::string& path) {
    return MachineError{what + " " + path + ": " + std::strerror(errno)};
  }

  // Takes over `fd`.
  Expected<void> ReadDirectory(int fd, const std::string& host, const std::u16string& windows) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return Fail("cannot read the directory", host);
    }
    Expected<void> read;
    struct stat directory {};
    if (fstat(dirfd(dir), &directory) != 0) read = Fail("cannot read", host);
    while (dirent* item = read ? readdir(dir) : nullptr) {
      if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
      std::string childHost = host + "/" + item->d_name;
      std::u16string childWindows = windows + u"\\" + Utf8ToWide(item->d_name);
      if (unhashed_ && item->d_type == DT_REG) {
        // The listing names the file's inode: a file that is one host file
        // on both sides is compared by it alone, with no call of its own.
        FileEntry entry;
        entry.path = childWindows;
        entry.device = static_cast<std::uint64_t>(directory.st_dev);
        entry.inode = static_cast<std::uint64_t>(item->d_ino);
        Unread(content_.files.emplace(UpperCase(childWindows), std::move(entry)), std::move(childHost));
        continue;
      }
      struct stat st {};
      if (fstatat(dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        read = Fail("cannot read", childHost);
        break;
      }
      FileEntry entry;
      entry.path = childWindows;
      if (S_ISDIR(st.st_mode)) {
        int child = openat(dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          read = Fail("cannot open the directory", childHost);
          break;
        }
        entry.directory = true;
        entry.attributes = StoredAttributesOf(child);
        std::u16string folded = UpperCase(childWindows);
        const bool unchanged = unchanged_ && unchanged_(folded);
        content_.files.emplace(std::move(folded), std::move(entry));
        if (unchanged) {
          close(child);  // the same on the other side
          continue;
        }
        if (!(read = ReadDirectory(child, childHost, childWindows))) break;
        continue;
      }
      if (S_ISREG(st.st_mode)) {
        entry.size = static_cast<std::uint64_t>(st.st_size);
        entry.device = static_cast<std::uint64_t>(st.st_dev);
        entry.inode = static_cast<std::uint64_t>(st.st_ino);
        if (unhashed_) {
          Unread(content_.files.emplace(UpperCase(childWindows), std::move(entry)), std::move(childHost));
          continue;  // read later, as above
        }
        if (!(read = ReadFile(dirfd(dir), item->d_name, childHost, entry))) break;
        content_.files.emplace(UpperCase(childWindows), std::move(entry));
      } else if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        ssize_t length = readlinkat(dirfd(dir), item->d_name, target.data(), target.size());
        if (length < 0) {
          read = Fail("cannot read the link", childHost);
          break;
        }
        target.resize(static_cast<std::size_t>(length));
        entry.link = std::move(target);
        content_.files.emplace(UpperCase(childWindows), std::move(entry));
      }
      // Sockets and devices are nothing Windows programs see here.
    }
    closedir(dir);
    return read;
  }

  // Lists a file just entered to be read later; a second host name that
  // folds to the same Windows name (which Windows cannot hold) stays unread.
  void Unread(std::pair<std::unordered_map<std::u16string, FileEntry>::iterator, bool> entered, std::string host) {
    if (entered.second) unhashed_->push_back({&entered.first->first, &entered.first->second, std::move(host)});
  }

  MachineContent& content_;
  std::vector<UnreadFile>* unhashed_;
  const std::function<bool(const std::u16string&)>& unchanged_;
  std::u16string prefix_;
};

// The registry and the services of a machine, as of one moment.
Expected<void> ReadDatabase(const Machine& machine, ServiceReading reading, MachineContent& content) {
  struct stat st {};
  if (stat(machine.DatabasePath().c_str(), &st) != 0) return {};
  auto db = DatabaseFile::Open(machine.DatabasePath(), DatabaseFile::kExisting);
  if (!db) return db.error();
  auto read = ReadDatabaseContent(*db, reading, content);
  if (!read) return read.error();
  return {};
}

Expected<void> ReadDrives(const Machine& machine, MachineContent& content, std::vector<UnreadFile>* unhashed,
                          const ComparisonScope& scope) {
  for (const auto& drive : machine.Config().drives) {
    DriveReader reader(drive.letter, content, unhashed, scope);
    if (auto done = reader.Read(drive.hostDirectory); !done) return done.error();
  }
  return {};
}

// Reads the machine at `root`; with `unhashed`, its regular files are listed
// there unread (ReadFile reads them). The drives are walked while the
// database is read: the two fill different parts of the content.
Expected<void> ReadContent(const std::string& root, ServiceReading reading, MachineContent& content,
                           std::vector<UnreadFile>* unhashed, const ComparisonScope& scope) {
  struct stat st {};
  if (stat((root + "/machine.conf").c_str(), &st) != 0) {
    return MachineError{root + " is no machine (it has no machine.conf)"};
  }
  Machine machine;
  if (auto done = Machine::Load(root, machine); !done) return done.error();
  if (scope.drivesOnly) return ReadDrives(machine, content, unhashed, scope);
  auto drives = std::async(std::launch::async, [&] { return ReadDrives(machine, content, unhashed, scope); });
  auto database = ReadDatabase(machine, reading, content);
  auto walked = drives.get();
  return database ? walked : database;
}

// One host file on both sides, as the walks found it: the same bytes and
// attributes (which all live in the file's inode). The walks alone set what
// this looks at, so the reads may ask while others fill in entries.
bool SameHostFile(const FileEntry& a, const FileEntry& b) { return a.device == b.device && a.inode == b.inode; }

// The host files a walk listed, by device and inode, sorted: most files of
// two machines are no file of the other, which a search of this small array
// tells sooner than a look-up of the file's name in the other's map.
using HostFiles = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

HostFiles HostFilesOf(const std::vector<UnreadFile>& files) {
  HostFiles ids;
  ids.reserve(files.size());
  for (const auto& file : files) ids.emplace_back(file.entry->device, file.entry->inode);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// One side of a comparison: its content and the files its walk left unread.
struct Side {
  MachineContent& content;
  std::vector<UnreadFile> unread;
  HostFiles hostFiles;  // of `unread`
};

// Whether `file` is the other side's very file, there under the same name.
bool SharedWith(const Side& other, const UnreadFile& file) {
  if (!std::binary_search(other.hostFiles.begin(), other.hostFiles.end(),
                          std::pair{file.entry->device, file.entry->inode})) {
    return false;
  }
  auto counterpart = other.content.files.find(*file.folded);
  return counterpart != other.content.files.end() && SameHostFile(*file.entry, counterpart->second);
}

// Reads the listed files of both sides, `threads` at once, leaving out each
// file that is the other side's very file (and, without `onOneSideRead`,
// each that the other side has nothing of that name for): each read fills
// an entry of its own. A file that went since the walk found it is no longer
// there to compare.
Expected<void> ReadFiles(Side& from, Side& to, unsigned threads, bool onOneSideRead) {
  auto toFiles = std::async(std::launch::async, [&] { return HostFilesOf(to.unread); });
  from.hostFiles = HostFilesOf(from.unread);
  to.hostFiles = toFiles.get();
  struct Work {
    const UnreadFile* file;
    Side* side;
    const Side* other;
  };
  std::vector<Work> work;
  work.reserve(from.unread.size() + to.unread.size());
  for (const auto& file : from.unread) work.push_back({&file, &from, &to});
  for (const auto& file : to.unread) work.push_back({&file, &to, &from});
  std::mutex guard;  // for the two below
  Expected<void> outcome;
  std::vector<Work> gone;
  ParallelFor(work.size(), threads, [&](std::size_t at) {
    const Work& item = work[at];
    if (SharedWith(*item.other, *item.file)) return true;
    if (!onOneSideRead && !item.other->content.files.count(*item.file->folded)) return true;
    bool vanished = false;
    auto done = ReadFile(-1, nullptr, item.file->host, *item.file->entry, &vanished);
    if (done) return true;
    std::lock_guard<std::mutex> lock(guard);
    if (vanished) {
      gone.push_back(item);
      return true;
    }
    if (outcome) outcome = done;
    return false;  // the comparison fails: the rest need not be read
  });
  // By a copy of the name: the entry's own key goes with the entry.
  for (const auto& item : gone) item.side->content.files.erase(std::u16string(*item.file->folded));
  return outcome;
}

}  // namespace

Expected<bool> ReadDatabaseContent(const DatabaseFile& db, ServiceReading reading, MachineContent& content,
                                   const ValueKeysOf& valueKeysOf) {
  // One read transaction: keys, values and states of the same moment.
  if (auto done = db.Execute("BEGIN"); !done) return done.error();
  std::optional<KeyIds> valueKeys;
  Expected<void> read;
  if (valueKeysOf) {
    auto chosen = valueKeysOf(db);
    if (chosen)
      valueKeys = std::move(*chosen);
    else
      read = chosen.error();
  }
  if (read) read = ReadRegistry(db, content, valueKeys ? &*valueKeys : nullptr);
  if (read) {
    ReadServiceConfigs(content);
    read = ReadServiceStates(db, reading, content);
  }
  (void)db.Execute("COMMIT");  // a read transaction: nothing to lose
  if (!read) return read.error();
  return valueKeys.has_value();
}

Expected<void> ReadMachineContent(const std::string& root, ServiceReading reading, MachineContent& content) {
  return ReadContent(root, reading, content, nullptr, ComparisonScope{});
}

Expected<void> ReadMachinesToCompare(const std::string& fromRoot, ServiceReading fromReading, MachineContent& from,
                                     const std::string& toRoot, ServiceReading toReading, MachineContent& to,
                                     const ComparisonScope& scope) {
  // The two sides are walked at once, then the files that are not one host
  // file on both sides are read, again both sides at once.
  Side fromSide{from, {}, {}};
  Side toSide{to, {}, {}};
  Expected<void> fromRead;
  std::thread walk([&] { fromRead = ReadContent(fromRoot, fromReading, from, &fromSide.unread, scope); });
  auto toRead = ReadContent(toRoot, toReading, to, &toSide.unread, scope);
  walk.join();
  if (!fromRead) return fromRead;
  if (!toRead) return toRead;
  return ReadFiles(fromSide, toSide, kReadingThreads, scope.filesOnOneSideRead);
}

}  // namespace platform::posix::machine_copy
