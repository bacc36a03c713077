#include "machine_admin/hive_reader.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "platform/text.h"

namespace platform::posix {
namespace {

constexpr std::size_t kBaseBlockSize = 0x1000;
constexpr std::size_t kSmallestHive = 0x2000;  // the base block and one bin

struct HiveCloser {
  void operator()(hive_h* h) const { hivex_close(h); }
};
using HiveHandle = std::unique_ptr<hive_h, HiveCloser>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

// Something in the file that a sound hive never has.
struct Damaged {};

// The status for a missing file: 3 when its directory is missing too.
Status MissingFileStatus(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return kFileNotFound;
  struct stat st{};
  std::string directory = hostPath.substr(0, slash);
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
}

// Checks what hivex takes on trust: the signature, and that the file is at
// least a base block and one bin long.
Status CheckFile(const std::string& hostPath, std::size_t* size) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return MissingFileStatus(hostPath);
    if (errno == ENOTDIR) return kPathNotFound;
    return kAccessDenied;
  }
  struct stat st{};
  char signature[4] = {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ssize_t got = regular ? pread(fd, signature, sizeof signature, 0) : -1;
  close(fd);
  if (!regular) return kAccessDenied;
  if (got != static_cast<ssize_t>(sizeof signature) || std::memcmp(signature, "regf", 4) != 0) {
    return kNotRegistryFile;
  }
  if (static_cast<std::size_t>(st.st_size) < kSmallestHive) return kRegistryCorrupt;
  *size = static_cast<std::size_t>(st.st_size);
  return kSuccess;
}

// Walks the hive from its root. Every key and value cell may be reached once
// only, so loops and shared cells (which make a small file stand for a huge
// tree) are refused; all value data together cannot exceed the file, as in
// any sound hive.
class TreeReader {
 public:
  TreeReader(hive_h* hive, std::size_t fileSize) : hive_(hive), dataBudget_(fileSize) {}

  void ReadKey(hive_node_h node, int depth, RegistryTree* key) {
    if (depth > kMaxHiveDepth || !seenKeys_.insert(node).second) throw Damaged{};
    key->name = KeyName(node);
    ReadValues(node, key);
    errno = 0;
    Malloced<hive_node_h> children(hivex_node_children(hive_, node));
    if (!children) throw Damaged{};
    for (const hive_node_h* child = children.get(); *child; ++child) {
      RegistryTree subkey;
      ReadKey(*child, depth + 1, &subkey);
      // No registry call can make such a name, and no path could reach it.
      if (subkey.name.empty() || subkey.name.find(u'\\') != std::u16string::npos) throw Damaged{};
      key->subkeys.push_back(std::move(subkey));
    }
  }

 private:
  std::u16string KeyName(hive_node_h node) {
    errno = 0;
    std::size_t length = hivex_node_name_len(hive_, node);
    if (errno) throw Damaged{};
    Malloced<char> name(hivex_node_name(hive_, node));
    if (!name) throw Damaged{};
    return Utf8ToWide(std::string_view(name.get(), length));
  }

  void ReadValues(hive_node_h node, RegistryTree* key) {
    Malloced<hive_value_h> values(hivex_node_values(hive_, node));
    if (!values) throw Damaged{};
    for (const hive_value_h* value = values.get(); *value; ++value) {
      if (!seenValues_.insert(*value).second) throw Damaged{};
      key->values.push_back(ReadValue(*value));
    }
  }

  RegistryValue ReadValue(hive_value_h value) {
    RegistryValue out;
    errno = 0;
    std::size_t nameLength = hivex_value_key_len(hive_, value);
    if (errno) throw Damaged{};
    Malloced<char> name(hivex_value_key(hive_, value));
    if (!name) throw Damaged{};
    out.name = Utf8ToWide(std::string_view(name.get(), nameLength));

    hive_type type{};
    std::size_t length = 0;
    if (hivex_value_type(hive_, value, &type, &length) != 0 || length > dataBudget_) {
      throw Damaged{};
    }
    Malloced<char> data(hivex_value_value(hive_, value, &type, &length));
    if (!data || length > dataBudget_) throw Damaged{};
    dataBudget_ -= length;
    // The type is the file's 32-bit field as it stands, which need not be one
    // of hivex's enumerators: take its bytes, not its enum value.
    static_assert(sizeof type == sizeof out.type);
    std::memcpy(&out.type, &type, sizeof out.type);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.get());
    out.data.assign(bytes, bytes + length);
    return out;
  }

  hive_h* hive_;
  std::size_t dataBudget_;
  std::unordered_set<hive_node_h> seenKeys_;
  std::unordered_set<hive_value_h> seenValues_;
};

}  // namespace

Status ReadHiveFile(const std::string& hostPath, RegistryTree* root) {
  std::size_t fileSize = 0;
  if (Status status = CheckFile(hostPath, &fileSize)) return status;
  HiveHandle hive(hivex_open(hostPath.c_str(), 0));
  if (!hive) return errno == ENOENT ? MissingFileStatus(hostPath) : kRegistryCorrupt;
  errno = 0;
  hive_node_h top = hivex_root(hive.get());
  if (!top) return kRegistryCorrupt;
  RegistryTree tree;
  try {
    TreeReader(hive.get(), fileSize - kBaseBlockSize).ReadKey(top, 0, &tree);
  } catch (const Damaged&) {
    return kRegistryCorrupt;
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  *root = std::move(tree);
  return kSuccess;
}

}  // namespace platform::posix
