#ifndef _WIN32
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "common/json_text.h"
#include "common/machine_diff_report.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/text.h"
#include "reg_format/reg_value_text.h"

namespace zentris {
namespace {

using platform::posix::machine_copy::FileEntry;
using platform::posix::machine_copy::KeyChange;
using platform::posix::machine_copy::RegistryEntry;
using platform::posix::machine_copy::ServiceEntry;
using platform::posix::machine_copy::StateDiffers;
using platform::posix::machine_copy::ValueChange;

std::string Utf8(std::u16string_view text) { return platform::WideToUtf8(text); }

template <typename Change>
char Mark(const Change& change) {
  return !change.from ? '+' : !change.to ? '-' : '~';
}

template <typename Change>
const char* ChangeWord(const Change& change) {
  return !change.from ? "added" : !change.to ? "removed" : "changed";
}

std::string ValueName(const RegistryEntry& value) { return value.name.empty() ? "(Default)" : Utf8(value.name); }

std::string DataText(const RegistryEntry& value) { return Utf8(reg::DataText(value.type, value.data)); }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xf]);
  }
  return out;
}

// The DOS attributes in attrib.exe's letters: system, hidden, read-only.
std::string AttributeLetters(std::uint32_t attributes) {
  std::string out;
  if (attributes & platform::kFileAttributeSystem) out += 'S';
  if (attributes & platform::kFileAttributeHidden) out += 'H';
  if (attributes & platform::kFileAttributeReadonly) out += 'R';
  return out;
}

std::string TypeText(std::uint32_t type) {
  std::string out;
  switch (type & ~platform::kServiceInteractiveProcess) {
    case platform::kServiceKernelDriver: out = "KERNEL_DRIVER"; break;
    case platform::kServiceFileSystemDriver: out = "FILE_SYSTEM_DRIVER"; break;
    case platform::kServiceWin32OwnProcess: out = "WIN32_OWN_PROCESS"; break;
    case platform::kServiceWin32ShareProcess: out = "WIN32_SHARE_PROCESS"; break;
    default: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", type & ~platform::kServiceInteractiveProcess);
      out = hex;
    }
  }
  if (type & platform::kServiceInteractiveProcess) out += " (interactive)";
  return out;
}

std::string StartText(std::uint32_t start) {
  static const char* const kNames[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
  return start < 5 ? kNames[start] : std::to_string(start);
}

std::string StateName(std::uint32_t state) {
  static const char* const kNames[] = {"STOPPED",          "START_PENDING", "STOP_PENDING", "RUNNING",
                                       "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state >= 1 && state <= 7 ? kNames[state - 1] : std::to_string(state);
}

std::string StateText(const ServiceEntry& service) {
  std::string out = StateName(service.state);
  if (service.pid != 0) out += " (pid " + std::to_string(service.pid) + ")";
  if (service.state == platform::kServiceStopped && service.exitCode != 0) {
    out += " (exit code " + std::to_string(service.exitCode);
    if (service.serviceExitCode != 0) out += ", service exit code " + std::to_string(service.serviceExitCode);
    out += ")";
  }
  if (service.markedForDelete) out += ", marked for deletion";
  return out;
}

// The parts of a change, one after the other.
std::string CommaSeparated(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string Joined(const std::vector<std::u16string>& strings) {
  std::string out;
  for (const auto& s : strings) out += (out.empty() ? "" : "/") + Utf8(s);
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- text ----

void PrintValueLine(std::ostream& out, const ValueChange& change) {
  const RegistryEntry& shown = change.to ? *change.to : *change.from;
  out << "      " << Mark(change) << " " << ValueName(shown) << "  ";
  if (change.from && change.to) {
    if (change.from->type != change.to->type) {
      out << reg::TypeName(change.from->type) << " " << DataText(*change.from) << " -> "
          << reg::TypeName(change.to->type) << " " << DataText(*change.to);
    } else {
      out << reg::TypeName(shown.type) << "  " << DataText(*change.from) << " -> " << DataText(*change.to);
    }
  } else {
    out << reg::TypeName(shown.type) << "  " << DataText(shown);
  }
  out << "\n";
}

void PrintRegistry(std::ostream& out, const MachineDiff& diff) {
  // Each key once, with the changes of its values below it.
  struct Group {
    const KeyChange* key = nullptr;
    std::u16string path;
    std::vector<const ValueChange*> values;
  };
  std::map<std::u16string, Group> groups;
  for (const auto& key : diff.keys) {
    Group& group = groups[platform::UpperCase(key.path)];
    group.key = &key;
    group.path = key.path;
  }
  for (const auto& value : diff.values) {
    const RegistryEntry& shown = value.to ? *value.to : *value.from;
    Group& group = groups[platform::UpperCase(shown.key)];
    if (group.path.empty()) group.path = shown.key;
    group.values.push_back(&value);
  }
  if (groups.empty()) return;
  out << "Registry (HKEY_LOCAL_MACHINE):\n";
  for (const auto& [folded, group] : groups) {
    char mark = !group.key ? '~' : group.key->added ? '+' : '-';
    out << "  " << mark << " " << (group.path.empty() ? "(the root key)" : Utf8(group.path)) << "\n";
    for (const ValueChange* value : group.values) PrintValueLine(out, *value);
  }
}

std::string FileSummary(const FileEntry& file) {
  if (file.link) return "link to " + *file.link;
  if (file.directory) {
    std::string letters = AttributeLetters(file.attributes);
    return "directory" + (letters.empty() ? "" : ", attributes " + letters);
  }
  std::string out = std::to_string(file.size) + " bytes, sha256 " + file.sha256.substr(0, 16);
  std::string letters = AttributeLetters(file.attributes);
  if (!letters.empty()) out += ", attributes " + letters;
  return out;
}

std::string FileChanges(const FileEntry& from, const FileEntry& to) {
  if (from.directory != to.directory || from.link || to.link) return FileSummary(from) + " -> " + FileSummary(to);
  std::vector<std::string> parts;
  if (from.size != to.size) parts.push_back("size " + std::to_string(from.size) + " -> " + std::to_string(to.size));
  if (from.sha256 != to.sha256) {
    parts.push_back("sha256 " + from.sha256.substr(0, 16) + " -> " + to.sha256.substr(0, 16));
  }
  if (from.attributes != to.attributes) {
    auto letters = [](std::uint32_t a) {
      std::string l = AttributeLetters(a);
      return l.empty() ? std::string("none") : l;
    };
    parts.push_back("attributes " + letters(from.attributes) + " -> " + letters(to.attributes));
  }
  return CommaSeparated(parts);
}

void PrintFiles(std::ostream& out, const MachineDiff& diff) {
  if (diff.files.empty()) return;
  out << "Files:\n";
  for (const auto& change : diff.files) {
    const FileEntry& shown = change.to ? *change.to : *change.from;
    out << "  " << Mark(change) << " " << Utf8(shown.path) << (shown.directory ? "\\" : "") << "  ";
    if (change.from && change.to) {
      out << FileChanges(*change.from, *change.to);
    } else {
      out << FileSummary(shown);
    }
    out << "\n";
  }
}

std::string ServiceSummary(const ServiceEntry& service) {
  return TypeText(service.type) + ", " + StartText(service.start) + ", " + Quoted(Utf8(service.imagePath)) + ", " +
         StateText(service);
}

std::string ServiceChanges(const ServiceEntry& from, const ServiceEntry& to) {
  std::vector<std::string> parts;
  auto field = [&](const char* name, const std::string& a, const std::string& b) {
    if (a != b) parts.push_back(std::string(name) + " " + a + " -> " + b);
  };
  field("type", TypeText(from.type), TypeText(to.type));
  field("start", StartText(from.start), StartText(to.start));
  field("error control", std::to_string(from.errorControl), std::to_string(to.errorControl));
  field("image path", Quoted(Utf8(from.imagePath)), Quoted(Utf8(to.imagePath)));
  field("display name", from.displayName ? Quoted(Utf8(*from.displayName)) : "none",
        to.displayName ? Quoted(Utf8(*to.displayName)) : "none");
  field("group", Quoted(Utf8(from.group)), Quoted(Utf8(to.group)));
  field("tag", std::to_string(from.tag), std::to_string(to.tag));
  field("dependencies", Quoted(Joined(from.dependencies)), Quoted(Joined(to.dependencies)));
  field("account", Quoted(Utf8(from.objectName)), Quoted(Utf8(to.objectName)));
  if (StateDiffers(from, to)) parts.push_back("state " + StateText(from) + " -> " + StateText(to));
  return CommaSeparated(parts);
}

void PrintServices(std::ostream& out, const MachineDiff& diff) {
  if (diff.services.empty()) return;
  out << "Services:\n";
  for (const auto& change : diff.services) {
    const ServiceEntry& shown = change.to ? *change.to : *change.from;
    out << "  " << Mark(change) << " " << Utf8(shown.name) << "  "
        << (change.from && change.to ? ServiceChanges(*change.from, *change.to) : ServiceSummary(shown)) << "\n";
  }
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- JSON ----

std::string Json(std::string_view text) { return zentris::json::String(text); }

std::string Json(std::u16string_view text) { return Json(std::string_view(Utf8(text))); }

std::string JsonValue(const RegistryEntry& value) {
  return "{\"type\": " + Json(std::string_view(reg::TypeName(value.type))) +
         ", \"data\": " + Json(std::string_view(DataText(value))) + ", \"bytes\": " + Json(std::string_view(Hex(value.data))) +
         "}";
}

std::string JsonFile(const FileEntry& file) {
  if (file.link) return "{\"kind\": \"link\", \"target\": " + Json(std::string_view(*file.link)) + "}";
  std::string out = "{\"kind\": ";
  out += file.directory ? "\"directory\"" : "\"file\"";
  if (!file.directory) {
    out += ", \"size\": " + std::to_string(file.size) + ", \"sha256\": " + Json(std::string_view(file.sha256));
  }
  return out + ", \"attributes\": " + Json(std::string_view(AttributeLetters(file.attributes))) + "}";
}

std::string JsonService(const ServiceEntry& service) {
  std::string dependencies = "[";
  for (std::size_t i = 0; i < service.dependencies.size(); ++i) {
    dependencies += (i ? ", " : "") + Json(std::u16string_view(service.dependencies[i]));
  }
  dependencies += "]";
  return "{\"type\": " + std::to_string(service.type) + ", \"start\": " + std::to_string(service.start) +
         ", \"errorControl\": " + std::to_string(service.errorControl) +
         ", \"imagePath\": " + Json(std::u16string_view(service.imagePath)) +
         ", \"displayName\": " + (service.displayName ? Json(std::u16string_view(*service.displayName)) : "null") +
         ", \"group\": " + Json(std::u16string_view(service.group)) + ", \"tag\": " + std::to_string(service.tag) +
         ", \"dependencies\": " + dependencies + ", \"objectName\": " + Json(std::u16string_view(service.objectName)) +
         ", \"state\": " + Json(std::string_view(StateName(service.state))) + ", \"pid\": " + std::to_string(service.pid) +
         ", \"exitCode\": " + std::to_string(service.exitCode) +
         ", \"serviceExitCode\": " + std::to_string(service.serviceExitCode) +
         ", \"markedForDelete\": " + (service.markedForDelete ? "true" : "false") + "}";
}

template <typename Change, typename Describe>
std::string JsonSides(const Change& change, Describe describe) {
  std::string out;
  if (change.from) out += ", \"from\": " + describe(*change.from);
  if (change.to) out += ", \"to\": " + describe(*change.to);
  return out;
}

void PrintList(std::ostream& out, const char* indent, const std::vector<std::string>& items) {
  if (items.empty()) {
    out << "[]";
    return;
  }
  out << "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) out << indent << "  " << items[i] << (i + 1 < items.size() ? ",\n" : "\n");
  out << indent << "]";
}

}  // namespace

void PrintDiffText(std::ostream& out, const MachineDiff& diff) {
  if (diff.Empty()) {
    out << "No differences.\n";
    return;
  }
  PrintRegistry(out, diff);
  PrintFiles(out, diff);
  PrintServices(out, diff);
  out << "Differences: " << Counted(diff.keys.size(), "registry key", "registry keys") << ", "
      << Counted(diff.values.size(), "value", "values") << ", " << Counted(diff.files.size(), "file", "files")
      << ", " << Counted(diff.services.size(), "service", "services") << ".\n";
}

namespace {

template <typename Changes>
std::string AddedChangedRemoved(const Changes& changes) {
  std::size_t added = 0, changed = 0, removed = 0;
  for (const auto& change : changes) {
    if (!change.from)
      ++added;
    else if (!change.to)
      ++removed;
    else
      ++changed;
  }
  return std::to_string(added) + " added, " + std::to_string(changed) + " changed, " + std::to_string(removed) +
         " removed";
}

}  // namespace

void PrintDiffSummary(std::ostream& out, const MachineDiff& diff) {
  std::size_t keysAdded = 0;
  for (const auto& key : diff.keys) keysAdded += key.added ? 1 : 0;
  out << "  registry keys: " << keysAdded << " added, " << diff.keys.size() - keysAdded << " removed\n";
  out << "  values: " << AddedChangedRemoved(diff.values) << "\n";
  out << "  files: " << AddedChangedRemoved(diff.files) << "\n";
  out << "  services: " << AddedChangedRemoved(diff.services) << "\n";
}

void PrintDiffJson(std::ostream& out, const MachineDiff& diff, const std::string& from, const std::string& to) {
  std::vector<std::string> keys, values, files, services;
  for (const auto& key : diff.keys) {
    keys.push_back(std::string("{\"change\": \"") + (key.added ? "added" : "removed") +
                   "\", \"path\": " + Json(std::u16string_view(key.path)) + "}");
  }
  for (const auto& change : diff.values) {
    const RegistryEntry& shown = change.to ? *change.to : *change.from;
    values.push_back(std::string("{\"change\": \"") + ChangeWord(change) + "\", \"key\": " +
                     Json(std::u16string_view(shown.key)) + ", \"name\": " + Json(std::u16string_view(shown.name)) +
                     JsonSides(change, JsonValue) + "}");
  }
  for (const auto& change : diff.files) {
    const FileEntry& shown = change.to ? *change.to : *change.from;
    files.push_back(std::string("{\"change\": \"") + ChangeWord(change) + "\", \"path\": " +
                    Json(std::u16string_view(shown.path)) + JsonSides(change, JsonFile) + "}");
  }
  for (const auto& change : diff.services) {
    const ServiceEntry& shown = change.to ? *change.to : *change.from;
    services.push_back(std::string("{\"change\": \"") + ChangeWord(change) + "\", \"name\": " +
                       Json(std::u16string_view(shown.name)) + JsonSides(change, JsonService) + "}");
  }
  out << "{\n  \"format\": \"zentris-machine-diff\",\n  \"version\": 1,\n  \"from\": " << Json(std::string_view(from))
      << ",\n  \"to\": " << Json(std::string_view(to)) << ",\n  \"empty\": " << (diff.Empty() ? "true" : "false")
      << ",\n  \"registry\": {\n    \"keys\": ";
  PrintList(out, "    ", keys);
  out << ",\n    \"values\": ";
  PrintList(out, "    ", values);
  out << "\n  },\n  \"files\": ";
  PrintList(out, "  ", files);
  out << ",\n  \"services\": ";
  PrintList(out, "  ", services);
  out << "\n}\n";
}

}  // namespace zentris
#endif
