#include "machine_admin/machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "files/name_index.h"
#include "machine_admin/drive_folder.h"
#include "path_names.h"
#include "platform/machine.h"
#include "platform/text.h"

namespace platform::posix {
namespace {

// The machine of this process: kernel state, alive as long as the process.
// It is chosen by SelectMachine (else from the environment) and loaded on
// first use; the count of loads lets the gate see that its descriptor of
// share.lock belongs to an earlier machine.
struct ProcessMachine {
  std::string selectedRoot;  // SelectMachine's directory, "" until it is called
  std::mutex mutex;          // guards the rest
  std::unique_ptr<Machine> loaded;
  std::string error;  // why the load failed
  bool tried = false;
  std::atomic<std::uint64_t> loads{1};
};
ProcessMachine& State() {
  static ProcessMachine machine;
  return machine;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasDriveLetter(std::u16string_view path) {
  return path.size() >= 2 && path[1] == u':' && path[0] < 128 && std::isalpha(static_cast<int>(path[0]));
}

// Adds the components of `rest` to `path`: "." is dropped, ".." takes the
// last one away (a network path keeps its server and share); then strips the
// names of the whole path as Win32 strips them.
void AppendComponents(std::u16string_view rest, WindowsPath& path) {
  // Room for every name at once: most paths grow by each of them.
  const auto separators = static_cast<std::size_t>(std::count_if(rest.begin(), rest.end(), IsSeparator));
  path.components.reserve(path.components.size() + separators + 1);
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    if (i == start) break;
    std::u16string_view part = rest.substr(start, i - start);
    if (part == u".") continue;
    if (part == u"..") {
      if (!path.components.empty() && !(path.network && path.components.size() <= 2)) path.components.pop_back();
      continue;
    }
    path.components.emplace_back(part);
  }
  path.endsInSeparator = !rest.empty() && IsSeparator(rest.back()) && !path.components.empty();
  StripTrailingPeriodsAndBlanks(path.components, path.endsInSeparator);
}

// The Win32 file namespace (\\?\C:\...): the path as written, taken apart
// at backslashes only, with nothing resolved or stripped.
void AppendLiteralComponents(std::u16string_view rest, WindowsPath& path) {
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t end = rest.find(u'\\', i);
    if (end == std::u16string_view::npos) end = rest.size();
    if (end > i) path.components.emplace_back(rest.substr(i, end - i));
    i = end + 1;
  }
  path.endsInSeparator = !rest.empty() && rest.back() == u'\\' && !path.components.empty();
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


bool MakeDirectories(const std::string& path) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part + "/";
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::optional<DriveType> ParseDriveType(const std::string& word) {
  std::string w = Lower(word);
  if (w == "fixed") return DriveType::kFixed;
  if (w == "removable") return DriveType::kRemovable;
  if (w == "remote") return DriveType::kRemote;
  if (w == "cdrom") return DriveType::kCdrom;
  if (w == "ramdisk") return DriveType::kRamdisk;
  return std::nullopt;
}

const char* DriveTypeName(DriveType type) {
  switch (type) {
    case DriveType::kFixed: return "fixed";
    case DriveType::kRemovable: return "removable";
    case DriveType::kRemote: return "remote";
    case DriveType::kCdrom: return "cdrom";
    case DriveType::kRamdisk: return "ramdisk";
  }
  return "fixed";
}

std::vector<std::u16string> SplitPathList(std::u16string_view text) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(u';', start);
    if (semi == std::u16string_view::npos) semi = text.size();
    if (semi > start) out.emplace_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

std::optional<WindowsPath> ParseDrivePath(std::u16string_view text) {
  if (!HasDriveLetter(text) || text.size() < 3 || !IsSeparator(text[2])) return std::nullopt;
  WindowsPath path;
  path.drive = static_cast<char>(std::toupper(static_cast<int>(text[0])));
  AppendComponents(text.substr(2), path);
  return path;
}

std::u16string WindowsPath::Text() const {
  std::u16string out;
  if (network) {
    out = u"\\";
  } else if (drive) {
    out.push_back(static_cast<char16_t>(drive));
    out += u":";
  }
  if (components.empty()) return out + u"\\";
  for (const auto& c : components) out += u"\\" + c;
  return out;
}

std::string Machine::ChosenRoot() {
  if (!State().selectedRoot.empty()) return State().selectedRoot;
  if (const char* env = std::getenv("ZENTRIS_MACHINE"); env && *env) return env;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/zentris/machine";
}

std::string FormatConfig(const MachineConfig& config, const std::string& root) {
  std::ostringstream out;
  out << "; ZENTRIS emulated Windows machine\n";
  out << "[machine]\n";
  out << "codepage=" << config.codePage << "\n";
  out << "windows=" << WideToUtf8(config.windowsDirectory) << "\n";
  out << "system=" << WideToUtf8(config.systemDirectory) << "\n";
  out << "current=" << WideToUtf8(config.currentDirectory) << "\n";
  out << "path=";
  for (std::size_t i = 0; i < config.path.size(); ++i) {
    out << (i ? ";" : "") << WideToUtf8(config.path[i]);
  }
  out << "\n";
  out << "privileges=";
  for (std::size_t i = 0; i < config.privileges.size(); ++i) {
    out << (i ? "," : "") << config.privileges[i];
  }
  out << "\n\n[drives]\n";
  for (const auto& d : config.drives) {
    std::string host = d.hostDirectory;
    if (host.rfind(root + "/", 0) == 0) host = host.substr(root.size() + 1);
    out << d.letter << "=" << DriveTypeName(d.type) << "," << host << "\n";
  }
  return out.str();
}

Expected<void> Machine::Create(const std::string& root) {
  MachineConfig config;
  config.path = {config.systemDirectory, config.windowsDirectory};
  config.drives.push_back({'C', DriveType::kFixed, root + "/drives/c"});
  for (const char* dir : {"/drives/c/windows/system32", "/drives/c/Program Files/Common Files",
                          "/drives/c/Temp"}) {
    if (!MakeDirectories(root + dir)) {
      return MachineError{"cannot create the machine directory " + root + dir + ": " + std::strerror(errno)};
    }
  }
  std::string confPath = root + "/machine.conf";
  std::string temporary = confPath + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << FormatConfig(config, root);
    if (!out.flush()) return MachineError{"cannot write " + temporary};
  }
  if (rename(temporary.c_str(), confPath.c_str()) != 0) {
    return MachineError{"cannot write " + confPath + ": " + std::strerror(errno)};
  }
  return {};
}

Expected<void> Machine::Load(const std::string& root, Machine& machine) {
  std::string confPath = root + "/machine.conf";
  // Only a root or machine.conf that is not there makes a new machine; one
  // that is there but cannot be looked at is reported as it is.
  auto unreadable = [&](int error) {
    std::string why = std::strerror(error);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return MachineError{"the machine at " + root + " cannot be read (" + why + ")"};
  };
  struct stat st{};
  if (stat(root.c_str(), &st) != 0) {
    if (errno != ENOENT) return unreadable(errno);
    if (auto made = Create(root); !made) return made;
  } else if (!S_ISDIR(st.st_mode)) {
    return MachineError{"the machine root " + root + " is not a directory"};
  } else if (stat(confPath.c_str(), &st) != 0) {
    if (errno != ENOENT) return unreadable(errno);
    if (auto made = Create(root); !made) return made;
  }
  std::ifstream in(confPath, std::ios::binary);
  if (!in) {
    return errno == EACCES ? unreadable(errno) : MachineError{"cannot read " + confPath + ": " + std::strerror(errno)};
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return unreadable(errno ? errno : EIO);
  return Parse(root, text, machine);
}

Expected<void> Machine::Parse(const std::string& root, const std::string& confText, Machine& machine) {
  std::string confPath = root + "/machine.conf";
  std::istringstream in(confText);
  MachineConfig config;
  config.privileges.clear();
  bool privilegesGiven = false;
  WindowsPath current = *ParseDrivePath(config.currentDirectory);
  std::string section;
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    return MachineError{confPath + " line " + std::to_string(number) + ": " + why};
  };
  auto notDrivePath = [&](const std::string& key, const std::string& value) {
    return fail(key + "= must be a full path on a drive, such as C:\\" + (key == "current" ? "Temp" : "windows") +
                ", not '" + value + "'");
  };
  while (std::getline(in, line)) {
    ++number;
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      if (text.back() != ']') return fail("unterminated section header");
      section = Lower(Trim(text.substr(1, text.size() - 2)));
      if (section != "machine" && section != "drives") return fail("unknown section [" + section + "]");
      continue;
    }
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) return fail("expected NAME=VALUE");
    std::string key = Lower(Trim(text.substr(0, eq)));
    std::string value = Trim(text.substr(eq + 1));
    if (section == "machine") {
      if (key == "codepage") {
        char* end = nullptr;
        unsigned long cp = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end || (cp != 1252 && cp != 28591 && cp != 65001)) {
          return fail("unsupported code page '" + value + "' (1252, 28591 or 65001)");
        }
        config.codePage = static_cast<unsigned>(cp);
      } else if (key == "windows" || key == "system" || key == "current") {
        // The machine's directories are full paths on a drive: a relative
        // one would have to be resolved against these very directories.
        auto path = ParseDrivePath(Utf8ToWide(value));
        if (!path) return notDrivePath(key, value);
        // Kept as the full path of that text, without a trailing separator
        // (before which a name keeps its blanks: C:\x \ is kept as C:\x).
        path = ParseDrivePath(path->Text());
        std::u16string& setting = key == "windows"  ? config.windowsDirectory
                                  : key == "system" ? config.systemDirectory
                                                    : config.currentDirectory;
        setting = path->Text();
        if (key == "current") current = *path;
      } else if (key == "path") {
        config.path = SplitPathList(Utf8ToWide(value));
      } else if (key == "privileges") {
        privilegesGiven = true;
        std::stringstream names(value);
        std::string name;
        while (std::getline(names, name, ',')) {
          if (!Trim(name).empty()) config.privileges.push_back(Trim(name));
        }
      } else {
        return fail("unknown setting '" + key + "'");
      }
    } else if (section == "drives") {
      if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
        return fail("a drive is one letter, not '" + key + "'");
      }
      std::string typeWord = value;
      std::string host;
      if (std::size_t comma = value.find(','); comma != std::string::npos) {
        typeWord = Trim(value.substr(0, comma));
        host = Trim(value.substr(comma + 1));
      }
      auto type = ParseDriveType(typeWord);
      if (!type) return fail("unknown drive type '" + typeWord + "'");
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      if (host.empty()) host = "drives/" + std::string(1, static_cast<char>(std::tolower(letter)));
      if (host[0] != '/') host = root + "/" + host;
      // A drive's folder is emptied by a restore and copied by a snapshot:
      // never one of the machine's own.
      if (auto usable = CheckDriveFolder(root, host); !usable) {
        return fail("drive " + std::string(1, letter) + ": maps " + host + ", which " + usable.error().message);
      }
      for (const auto& d : config.drives) {
        if (d.letter == letter) return fail("drive " + std::string(1, letter) + ": given twice");
      }
      config.drives.push_back({letter, *type, host});
    } else {
      return fail("setting outside a section");
    }
  }
  if (!privilegesGiven) config.privileges = MachineConfig().privileges;
  machine.root_ = root;
  machine.config_ = std::move(config);
  machine.current_ = std::move(current);
  return {};
}

const Drive* Machine::FindDrive(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& d : config_.drives) {
    if (d.letter == letter) return &d;
  }
  return nullptr;
}

bool NamespacePrefix(std::u16string_view path) {
  return path.size() >= 4 && path[0] == u'\\' && path[1] == u'\\' && (path[2] == u'?' || path[2] == u'.') &&
         path[3] == u'\\';
}

WindowsPath Machine::Resolve(std::u16string_view path) const {
  WindowsPath result;
  std::u16string_view rest = path;
  if (std::u16string_view drivePath = rest.size() > 4 ? rest.substr(4) : u"";
      NamespacePrefix(rest) && HasDriveLetter(drivePath) && drivePath.size() > 2 && drivePath[2] == u'\\') {
    result.drive = static_cast<char>(std::toupper(static_cast<int>(drivePath[0])));
    if (rest[2] == u'?') {
      AppendLiteralComponents(drivePath.substr(2), result);
    } else {
      AppendComponents(drivePath.substr(2), result);
    }
    return result;
  }
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    result.network = true;
    rest.remove_prefix(2);
  } else if (HasDriveLetter(rest)) {
    result.drive = static_cast<char>(std::toupper(static_cast<int>(rest[0])));
    rest.remove_prefix(2);
    // Drive relative: the current directory when it is on that drive, else the root.
    if ((rest.empty() || !IsSeparator(rest[0])) && current_.drive == result.drive) {
      result.components = current_.components;
    }
  } else {
    result.drive = current_.drive;
    if (rest.empty() || !IsSeparator(rest[0])) result.components = current_.components;
  }
  AppendComponents(rest, result);
  return result;
}

std::optional<std::string> Machine::HostPath(const WindowsPath& path) const {
  if (path.network || !path.drive) return std::nullopt;
  const Drive* drive = FindDrive(path.drive);
  if (!drive) return std::nullopt;
  return FindHostPath(drive->hostDirectory, path.components).host;
}

std::optional<std::u16string> Machine::WindowsPathOf(const std::string& hostPath) const {
  auto canonical = [](const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : path;
    std::free(real);
    return out;
  };
  std::string host = canonical(hostPath);
  for (const auto& drive : config_.drives) {
    std::string root = canonical(drive.hostDirectory);
    if (host != root && host.rfind(root + "/", 0) != 0) continue;
    std::u16string out;
    out.push_back(static_cast<char16_t>(drive.letter));
    out += u":\\";
    std::u16string rest = Utf8ToWide(host.substr(std::min(host.size(), root.size() + 1)));
    for (auto& c : rest) {
      if (c == u'/') c = u'\\';
    }
    return out + rest;
  }
  return std::nullopt;
}

std::optional<std::string> Machine::HostPath(std::u16string_view path) const {
  return HostPath(Resolve(path));
}

const Machine* CurrentMachine() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().tried) {
    State().tried = true;
    auto machine = std::make_unique<Machine>();
    if (auto loaded = Machine::Load(Machine::ChosenRoot(), *machine); !loaded) {
      State().error = loaded.error().message;
    } else {
      State().loaded = std::move(machine);
    }
  }
  return State().loaded.get();
}

std::string LoadError() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().error;
}

void ResetCurrentMachine() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().loaded.reset();
  State().error.clear();
  State().tried = false;
  ++State().loads;
}

std::uint64_t MachineLoadCount() { return State().loads; }

}  // namespace platform::posix

namespace platform {

void SelectMachine(const std::string& hostDirectory) {
  std::string root = hostDirectory;
  if (!root.empty() && root[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
  }
  posix::State().selectedRoot = root;
  // Processes started on this machine run on it too.
  setenv("ZENTRIS_MACHINE", root.c_str(), 1);
  posix::ResetCurrentMachine();
}

std::optional<std::string> PrepareMachine() {
  if (posix::CurrentMachine()) return std::nullopt;
  return posix::LoadError();
}

std::string MachineName() { return posix::Machine::ChosenRoot(); }

}  // namespace platform
