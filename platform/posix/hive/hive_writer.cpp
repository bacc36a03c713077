#include "machine_admin/hive_writer.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "machine_admin/empty_hive.h"
#include "platform/text.h"

namespace platform::posix {
namespace {

struct HiveCloser {
  void operator()(hive_h* h) const { hivex_close(h); }
};
using HiveHandle = std::unique_ptr<hive_h, HiveCloser>;

// A file that is removed again unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() { unlink(path_.c_str()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

Status CreationStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kPathNotFound;
    case EEXIST: return kAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    default: return kRegistryIoFailed;
  }
}

bool HoldsNul(std::u16string_view name) { return name.find(u'\0') != std::u16string_view::npos; }

bool NamesFit(const RegistryTree& key) {
  for (const auto& value : key.values) {
    if (HoldsNul(value.name)) return false;
  }
  for (const auto& subkey : key.subkeys) {
    if (HoldsNul(subkey.name) || !NamesFit(subkey)) return false;
  }
  return true;
}

bool FillKey(hive_h* hive, hive_node_h node, const RegistryTree& key) {
  std::vector<std::string> names;
  names.reserve(key.values.size());
  std::vector<hive_set_value> values(key.values.size());
  for (std::size_t i = 0; i < key.values.size(); ++i) {
    const RegistryValue& value = key.values[i];
    names.push_back(WideToUtf8(value.name));
    values[i].key = names.back().data();
    // Any 32-bit type goes into the file as it is; hivex's enum is only its
    // carrier.
    static_assert(sizeof values[i].t == sizeof value.type);
    std::memcpy(&values[i].t, &value.type, sizeof value.type);
    values[i].len = value.data.size();
    values[i].value = const_cast<char*>(reinterpret_cast<const char*>(value.data.data()));
  }
  if (hivex_node_set_values(hive, node, values.size(), values.data(), 0) != 0) return false;
  for (const auto& subkey : key.subkeys) {
    hive_node_h child = hivex_node_add_child(hive, node, WideToUtf8(subkey.name).c_str());
    if (!child || !FillKey(hive, child, subkey)) return false;
  }
  return true;
}

Status WriteEmptyHive(const std::string& path) {
  const std::vector<std::uint8_t> bytes = EmptyHive(FiletimeNow());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return CreationStatus(errno);
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  bool closed = close(fd) == 0;
  return written && closed ? kSuccess : kRegistryIoFailed;
}

}  // namespace

Status WriteHiveFile(const std::string& hostPath, const RegistryTree& root) {
  if (!NamesFit(root)) return kInvalidData;
  struct stat st{};
  if (lstat(hostPath.c_str(), &st) == 0) return kAlreadyExists;
  std::size_t slash = hostPath.rfind('/');
  std::string directory = slash == std::string::npos ? "./" : hostPath.substr(0, slash + 1);
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;

  // Built beside the target, then linked into place: link() never replaces
  // a file that appeared meanwhile.
  TemporaryFile work(directory + ".hive-" + std::to_string(getpid()) + "-" +
                     std::to_string(FiletimeNow()));
  if (Status status = WriteEmptyHive(work.Path())) return status;
  try {
    HiveHandle hive(hivex_open(work.Path().c_str(), HIVEX_OPEN_WRITE));
    if (!hive) return kRegistryIoFailed;
    hive_node_h top = hivex_root(hive.get());
    if (!top || !FillKey(hive.get(), top, root)) return kRegistryIoFailed;
    if (hivex_commit(hive.get(), nullptr, 0) != 0) return kRegistryIoFailed;
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  if (link(work.Path().c_str(), hostPath.c_str()) != 0) return CreationStatus(errno);
  return kSuccess;
}

}  // namespace platform::posix
