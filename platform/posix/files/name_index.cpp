#include "name_index.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstring>
#include <ctime>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "machine_admin/machine.h"
#include "machine_gate.h"
#include "name_table.h"
#include "platform/text.h"
#include "saved_name_index.h"

namespace platform::posix {
namespace {

// Directories whose index a process keeps; the least recently used goes.
constexpr std::size_t kMaxIndexes = 64;

struct DirectoryIndex {
  std::uint64_t hash = 0;
  DirectoryStamp stamp;
  std::uint64_t verifiedInHold = 0;  // the gate hold in which the stamp was last found current
  std::uint64_t lastUse = 0;
  bool ambiguous = false;  // two host names differ only in case (made on the host)
  NameTable names;         // FoldedKey -> as on the host
  // The directory listed, open as O_PATH (same device and inode as the
  // stamp), for calls relative to it; none when it could not be opened.
  std::shared_ptr<const UniqueFd> handle;
};

// Host directories hash as text, so that a part of a longer path finds its
// index without a copy.
struct DirectoryNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view directory) const { return std::hash<std::string_view>{}(directory); }
};
using IndexMap = std::unordered_map<std::string, DirectoryIndex, DirectoryNameHash, std::equal_to<>>;

// A cache, by host directory: any index may be dropped and made again
// (never destroyed, so a thread still listing at exit finds it).
IndexMap& Indexes() {
  static auto* indexes = new IndexMap;
  return *indexes;
}

// Counts index uses, to drop the least used; guarded by the gate.
std::uint64_t& UseClock() {
  static std::uint64_t clock = 0;
  return clock;
}

// Puts a name upper-cased as names compare into `key`, in UTF-8, in the
// room `key` has (a listing folds 20,000 names into one); ASCII names
// (nearly all) without a round trip through UTF-16.
template <typename Char>
bool FoldAsciiInto(std::basic_string_view<Char> name, std::string& key, std::size_t keyAt = 0) {
  key.resize(keyAt + name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(name[i]));
    if (c >= 0x80) return false;
    key[keyAt + i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return true;
}

// Eight ASCII bytes upper-cased at once: a byte's top bit is set by adding
// 0x1f when it is 'a' or more, by adding 0x05 when it is more than 'z'.
std::uint64_t UpperAscii8(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t fromA = word + kOnes * (0x80 - 'a');
  const std::uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = (fromA ^ pastZ) & kOnes * 0x80;
  return word ^ (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

void FoldInto(std::string_view hostName, std::string& key) {
  key.resize(hostName.size());
  std::size_t at = 0;
  for (; at + 8 <= hostName.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, hostName.data() + at, 8);
    if (word & 0x8080808080808080ull) break;
    word = UpperAscii8(word);
    std::memcpy(key.data() + at, &word, 8);
  }
  if (!FoldAsciiInto(hostName.substr(at), key, at)) key = WideToUtf8(UpperCase(Utf8ToWide(hostName)));
}

std::string FoldedKey(std::u16string_view name) {
  std::string key;
  if (!FoldAsciiInto(name, key)) key = WideToUtf8(UpperCase(name));
  return key;
}

std::string Folded(std::string_view hostName) {
  std::string key;
  FoldInto(hostName, key);
  return key;
}

void EvictOne() {
  auto& indexes = Indexes();
  auto oldest = indexes.begin();
  for (auto it = indexes.begin(); it != indexes.end(); ++it) {
    if (it->second.lastUse < oldest->second.lastUse) oldest = it;
  }
  if (oldest != indexes.end()) indexes.erase(oldest);
}

bool List(const std::string& directory, DirectoryIndex& index) {
  index.names.Clear();
  index.ambiguous = false;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  std::string key;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The first listed of two names that differ only in case wins, as a
    // lookup by listing would find it.
    FoldInto(name, key);
    if (!index.names.Insert(key, name)) index.ambiguous = true;
  }
  closedir(dir);
  return true;
}

// The index the machine saved of the directory, when it holds for `stamp`.
bool LoadSaved(const std::string& directory, const DirectoryStamp& stamp, DirectoryIndex& index) {
  const Machine* machine = CurrentMachine();
  if (!machine) return false;
  const std::optional<std::string> bytes = ReadSavedIndexFile(SavedIndexPath(machine->Root(), directory));
  SavedIndexHeader header;
  std::vector<std::string_view> names;
  if (!bytes || !DecodeSavedIndex(*bytes, header, names) || header.directory != directory || !(header.stamp == stamp) ||
      !ListingSettled(header.stamp, header.listedAt)) {
    return false;
  }
  index.names.Clear();
  index.names.Reserve(names.size(), 2 * bytes->size());
  index.ambiguous = header.ambiguous;
  std::string key;
  for (std::string_view name : names) {
    FoldInto(name, key);
    if (!index.names.Insert(key, name)) index.ambiguous = true;
  }
  index.stamp = stamp;
  return true;
}

// Lists the directory afresh and, when it is large and its stamp will show
// any later change, saves the listing for the machine's next processes.
bool ListAndSave(const std::string& directory, DirectoryIndex& index) {
  struct timespec listedAt {};
  struct stat st {};
  if (clock_gettime(CLOCK_REALTIME, &listedAt) != 0 || stat(directory.c_str(), &st) != 0) return false;
  // Listed after the stat: a change in between shows as a new stamp next time.
  if (!List(directory, index)) return false;
  index.stamp = DirectoryStamp::Of(st);
  const Machine* machine = CurrentMachine();
  if (machine && index.names.Size() >= kMinSavedNames && ListingSettled(index.stamp, listedAt)) {
    const SavedIndexHeader header{directory, index.stamp, listedAt, index.ambiguous};
    WriteSavedIndexFile(SavedIndexPath(machine->Root(), directory), EncodeSavedIndex(header, index.names.HostNames()));
  }
  return true;
}

// A descriptor of the directory that the stamp describes; none when the
// path names another directory by now. An inode held open is not reused, so
// a later stat of the path with this device and inode names this directory.
std::shared_ptr<const UniqueFd> OpenDirectory(const std::string& directory, const DirectoryStamp& stamp,
                                              std::shared_ptr<const UniqueFd> held) {
  struct stat st {};
  if (held && fstat(held->Get(), &st) == 0 && st.st_dev == stamp.device && st.st_ino == stamp.inode) return held;
  UniqueFd fd(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd || fstat(fd.Get(), &st) != 0 || st.st_dev != stamp.device || st.st_ino != stamp.inode) return nullptr;
  return std::make_shared<const UniqueFd>(std::move(fd));
}

// The index of a directory whose stat is `st`, current under the gate held.
DirectoryIndex* CurrentIndex(const std::string& directory, const struct stat& st) {
  CatchUpOnChanges();
  auto& indexes = Indexes();
  auto it = indexes.find(directory);
  DirectoryStamp stamp = DirectoryStamp::Of(st);
  if (it == indexes.end() || !(it->second.stamp == stamp)) {
    if (it == indexes.end()) {
      if (indexes.size() >= kMaxIndexes) EvictOne();
      it = indexes.emplace(directory, DirectoryIndex{}).first;
      it->second.hash = DirectoryHash(directory);
    }
    if (!LoadSaved(directory, stamp, it->second) && !ListAndSave(directory, it->second)) {
      indexes.erase(it);
      return nullptr;
    }
    it->second.handle = OpenDirectory(directory, it->second.stamp, std::move(it->second.handle));
  }
  it->second.verifiedInHold = GateHoldSerial();
  it->second.lastUse = ++UseClock();
  return &it->second;
}

// The host name under which `name` exists in the directory, if any.
std::optional<std::string> FindName(const std::string& directory, const struct stat& st, const std::u16string& name) {
  DirectoryIndex* index = CurrentIndex(directory, st);
  if (!index) return std::nullopt;
  auto found = index->names.Find(FoldedKey(name));
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

// The lookup of a path's last name through the index this process holds of
// its directory (the path up to `directoryEnd`), when that index is current
// (its stamp checked once per hold) and has the directory open; nothing
// otherwise. An ambiguous index is left to the lookup by spelling, which
// finds the spelling given first.
std::optional<HostLookup> FindInHeldIndex(const std::string& spelledPath, std::size_t directoryEnd,
                                          const std::u16string& name) {
  CatchUpOnChanges();
  const std::string_view directory = std::string_view(spelledPath).substr(0, directoryEnd);
  auto& indexes = Indexes();
  auto it = indexes.find(directory);
  if (it == indexes.end() || !it->second.handle || it->second.ambiguous) return std::nullopt;
  DirectoryIndex& index = it->second;
  if (index.verifiedInHold != GateHoldSerial()) {
    struct stat st {};
    if (stat(it->first.c_str(), &st) != 0 || !(index.stamp == DirectoryStamp::Of(st))) return std::nullopt;
    index.verifiedInHold = GateHoldSerial();
  }
  index.lastUse = ++UseClock();
  HostLookup found;
  found.parentIsDirectory = true;
  found.directory = HeldDirectory(index.handle, GateHoldSerial());
  const std::optional<std::string_view> hostName = index.names.Find(FoldedKey(name));
  if (!hostName) {
    found.host = spelledPath;
    return found;
  }
  found.host.reserve(directoryEnd + 1 + hostName->size());
  found.host.append(directory).append("/").append(*hostName);
  // A dangling link is missing, under the name it has.
  found.exists = fstatat(index.handle->Get(), found.host.c_str() + directoryEnd + 1, &found.st, 0) == 0;
  return found;
}

}  // namespace

int HeldDirectory::Fd() const { return fd_ && GateHeld() && GateHoldSerial() == hold_ ? fd_->Get() : AT_FDCWD; }

HostLookup FindHostPath(const std::string& root, const std::vector<std::u16string>& components) {
  const std::size_t n = components.size();
  // The whole path as given, and where each of its prefixes ends: a prefix
  // is made only when a lookup needs it.
  std::string spelledPath = root;
  std::vector<std::size_t> ends(n + 1);
  ends[0] = root.size();
  for (std::size_t k = 0; k < n; ++k) {
    spelledPath += '/';
    spelledPath += WideToUtf8(components[k]);
    ends[k + 1] = spelledPath.size();
  }
  auto exact = [&](std::size_t k) { return spelledPath.substr(0, ends[k]); };  // the first k components

  if (n > 0 && GateHeld()) {
    if (std::optional<HostLookup> held = FindInHeldIndex(spelledPath, ends[n - 1], components[n - 1]))
      return std::move(*held);
  }
  HostLookup found;
  if (stat(spelledPath.c_str(), &found.st) == 0) {
    found.host = std::move(spelledPath);
    found.exists = true;
    found.parentIsDirectory = true;
    return found;
  }
  found.host = spelledPath;
  found.parentIsDirectory = n == 0;
  if (n == 0) return found;

  GateHold gate;
  // The longest prefix that exists as spelled; the root at the least.
  std::size_t k = n - 1;
  struct stat st{};
  std::string host = exact(k);
  while (stat(host.c_str(), &st) != 0) {
    if (k == 0) return found;  // no drive root: nothing exists
    host = exact(--k);
  }
  for (; k < n; ++k) {
    bool last = k + 1 == n;
    std::string spelled = WideToUtf8(components[k]);
    if (!S_ISDIR(st.st_mode)) {
      found.host = host + "/" + spelled;
      for (std::size_t rest = k + 1; rest < n; ++rest) found.host += "/" + WideToUtf8(components[rest]);
      return found;
    }
    const std::optional<std::string> name = FindName(host, st, components[k]);
    std::string next = host + "/" + (name ? *name : spelled);
    if (!name || stat(next.c_str(), &st) != 0) {
      // Missing (or a dangling link): the rest keeps the given spelling.
      found.parentIsDirectory = last;
      found.host = next;
      for (std::size_t rest = k + 1; rest < n; ++rest) found.host += "/" + WideToUtf8(components[rest]);
      return found;
    }
    host = std::move(next);
  }
  found.host = std::move(host);
  found.exists = true;
  found.parentIsDirectory = true;
  found.st = st;
  return found;
}

DirectoryChange::DirectoryChange(std::string hostDirectory) : directory_(std::move(hostDirectory)) {
  AnnounceDirectoryChange(directory_);
  auto& indexes = Indexes();
  auto it = indexes.find(directory_);
  if (it == indexes.end() || it->second.verifiedInHold == GateHoldSerial()) return;
  // Kept current only from a stamp known to be current before the change.
  struct stat st{};
  if (stat(directory_.c_str(), &st) == 0 && it->second.stamp == DirectoryStamp::Of(st)) {
    it->second.verifiedInHold = GateHoldSerial();
  } else {
    indexes.erase(it);
  }
}

DirectoryChange::~DirectoryChange() {
  if (!changed_) return;
  auto& indexes = Indexes();
  auto it = indexes.find(directory_);
  if (it == indexes.end()) return;
  // The directory the index has open is the one changed: no walk of its path.
  const std::shared_ptr<const UniqueFd>& handle = it->second.handle;
  struct stat st{};
  const bool statted = handle ? fstat(handle->Get(), &st) == 0 : stat(directory_.c_str(), &st) == 0;
  if (it->second.verifiedInHold != GateHoldSerial() || !statted) {
    indexes.erase(it);
    return;
  }
  it->second.stamp = DirectoryStamp::Of(st);
}

void DirectoryChange::Added(std::string_view name) {
  changed_ = true;
  auto it = Indexes().find(directory_);
  if (it == Indexes().end()) return;
  const std::string folded = Folded(name);
  if (!it->second.names.Insert(folded, name) && it->second.names.Find(folded) != name) it->second.ambiguous = true;
}

void DirectoryChange::Removed(std::string_view name) {
  changed_ = true;
  auto& indexes = Indexes();
  auto it = indexes.find(directory_);
  if (it == indexes.end()) return;
  DirectoryIndex& index = it->second;
  const std::string folded = Folded(name);
  if (index.ambiguous) {
    // Another spelling of the name may remain: list afresh next time.
    indexes.erase(it);
  } else if (index.names.Find(folded) == name) {
    index.names.Erase(folded);
  }
}

std::string_view HostBaseName(std::string_view host) {
  std::size_t slash = host.find_last_of('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

void ForgetDirectory(std::uint64_t directoryHash) {
  auto& indexes = Indexes();
  for (auto it = indexes.begin(); it != indexes.end();) {
    it = it->second.hash == directoryHash ? indexes.erase(it) : std::next(it);
  }
}

void ForgetAllDirectories() { Indexes().clear(); }

}  // namespace platform::posix
