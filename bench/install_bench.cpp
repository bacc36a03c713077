// Installs of the MS Mail connector as users run them: zentris-setup runs
// tavrix_setup's Install on a fresh machine, from a package that zentris-pack
// built, with every member in one directory. Figures:
//   - scaling: 10,000 members take at most 11 times as long as 1,000, and
//     50,000 at most 5.5 times as long as 10,000 (SZDD-compressed 1 KB
//     members);
//   - system: 100 members into a system directory that already holds 20,000
//     files take at most 1.3 times as long as into an empty one (the machine
//     has looked into both before; the first install after a host program
//     filled the directory is shown beside it);
//   - copy: 10,000 plain 1 KB members install within 3 times the time that
//     `cp -r` takes to copy the same files into a new directory of the same
//     file system in memory (/dev/shm), and within 2.5 times `cp -r` followed
//     by `sync -f` on a disk (a directory under /var/tmp, checked not to be
//     a tmpfs), where the install's flushes meet the disk;
//   - calls: at most 25 system calls per plain member, and an SZDD member at
//     most 1.3 times a plain one (strace -f -c, every process of the run);
//   - preview: zentris-setup --preview of the 10,000 plain members on a
//     machine that also holds 20,000 other files and 50,000 registry values
//     takes at most 2 times the install itself.
// The machines lie in memory (/dev/shm) unless TMPDIR names a place.
// --quick leaves out the 50,000-member install (the longest by far); naming
// figures (scaling, system, copy, calls, preview) runs only those.
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/connector_machine.h"
#include "support/run_program.h"

namespace {

using zentris::test::ConnectorMachine;
using zentris::test::RunProgram;

const std::string kInstallDirectory = "C:\\ZENTRIS\\MSMail";
const std::string kSystemDirectory = "C:\\windows\\system32";

double SecondsOf(const std::function<bool()>& run) {
  auto start = std::chrono::steady_clock::now();
  bool ok = run();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

// 1 KB of text that differs from member to member.
std::string MemberContent(int index) {
  std::string content;
  for (int line = 0; content.size() < 1024; ++line)
    content += "member " + std::to_string(index) + " line " + std::to_string(line) + " of the sample\n";
  content.resize(1024);
  return content;
}

struct Package {
  std::string section;      // where the members go
  int members = 0;
  bool plain = false;       // stored as they are, else SZDD-compressed
};

// A fresh machine with the package at C:\Transfer\tavrix.pkg; the members'
// sources lie in Scratch()/members.
std::unique_ptr<ConnectorMachine> Prepare(const Package& package) {
  auto machine = std::make_unique<ConnectorMachine>();
  std::filesystem::create_directories(machine->Host("c:\\Program Files\\Common Files\\KELDRIM"));
  std::filesystem::create_directories(machine->Host("C:\\Temp"));
  const std::string& scratch = machine->Scratch();
  std::filesystem::copy_file(zentris::test::BinPath("gateway-service"), scratch + "/pordex32.exe");
  machine->WriteRuleHiveSources("bench ");
  std::string manifest = "INSTALLDIR pordex32.exe pordex32.exe store=plain\n";
  for (const auto& hive : zentris::test::kRuleHives)
    manifest += std::string("KEYFILES ") + hive.file + " " + hive.file + " store=plain\n";
  std::filesystem::create_directories(scratch + "/members");
  for (int i = 0; i < package.members; ++i) {
    std::string name = "m" + std::to_string(i) + ".dat";
    zentris::test::TempMachine::WriteFile(scratch + "/members/" + name, MemberContent(i));
    manifest += package.section + " members/" + name + " " + name + (package.plain ? " store=plain\n" : "\n");
  }
  machine->BuildPackage(manifest, "C:\\Transfer\\tavrix.pkg");
  return machine;
}

std::vector<std::string> InstallParameters() {
  return {
      "Options=TAVRIX",          "LogPath=C:\\Temp\\install.log",        "TransferDir=C:\\Transfer",
      "ArchiveFile=tavrix.pkg",  "SERVICENAME=KELDRIM.Tavrix",           "SERVICEDESCRIPTION=ZENTRIS Plus for MS Mail",
      "TABPAGE=MS Mail Gateway", "INSTALLDIRECTORY=" + kInstallDirectory};
}

bool Install(const ConnectorMachine& machine) {
  auto run = machine.Setup("install", "tavrix_setup.so", InstallParameters());
  if (run.exitCode != 0) std::fprintf(stderr, "install failed (%d): %s%s\n", run.exitCode, run.out.c_str(), run.err.c_str());
  return run.exitCode == 0;
}

// The machine root as Prepare left it, copied aside so that each further
// install starts from the same machine.
class PristineRoot {
 public:
  explicit PristineRoot(const ConnectorMachine& machine)
      : root_(machine.Machine().Root()), copy_(machine.Scratch() + "/pristine") {
    std::filesystem::copy(root_, copy_, std::filesystem::copy_options::recursive);
  }
  void Restore() const {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    fs::copy(copy_, root_, fs::copy_options::recursive);
  }

 private:
  std::string root_;
  std::string copy_;
};

// The best of `runs` installs of the package, each on the machine as
// Prepare left it: the shared host is noisy, the best run shows our cost.
double InstallSeconds(const Package& package, int runs = 1) {
  auto machine = Prepare(package);
  std::unique_ptr<PristineRoot> pristine;
  if (runs > 1) pristine = std::make_unique<PristineRoot>(*machine);
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    if (run > 0 && pristine) pristine->Restore();
    double seconds = SecondsOf([&] { return Install(*machine); });
    if (seconds < 0) return -1;
    best = std::min(best, seconds);
  }
  return best;
}

int Report(const char* what, double ours, const char* anchorWhat, double anchor, double limit, const char* unit = "s") {
  if (ours <= 0 || anchor <= 0) {
    std::printf("%s: FAILED to run\n", what);
    return 1;
  }
  double ratio = ours / anchor;
  bool reached = ratio <= limit;
  std::printf("%s: %.3f %s, %s %.3f %s, ratio %.2f (limit %.1f)%s\n", what, ours, unit, anchorWhat, anchor, unit, ratio,
              limit, reached ? "" : "  MISSED");
  return reached ? 0 : 1;
}

int Scaling(bool quick) {
  double s1k = InstallSeconds({"INSTALLDIR", 1000}, 5);
  double s10k = InstallSeconds({"INSTALLDIR", 10000}, 3);
  int missed = Report("install of 10,000 members into one directory", s10k, "of 1,000", s1k, 11.0);
  if (!quick) {
    double s50k = InstallSeconds({"INSTALLDIR", 50000});
    missed |= Report("install of 50,000 members into one directory", s50k, "of 10,000", s10k, 5.5);
  }
  return missed;
}

// A machine with the package and, when `files` is not 0, that many files
// put into the system directory by a host program.
std::unique_ptr<ConnectorMachine> PrepareSystemDirectory(int files) {
  auto machine = Prepare({"SYSTEM32", 100});
  const std::string system = machine->Host(kSystemDirectory);
  for (int i = 0; i < files; ++i)
    zentris::test::TempMachine::WriteFile(system + "/sys" + std::to_string(i) + ".dll", "x");
  return machine;
}

// A program of the machine looks into the system directory once, as the
// programs that ran before an install have on a machine in use. It runs a
// moment after the directory was filled: a listing taken within a tick of
// the file clock of the directory's last change is never kept.
void LookIntoSystemDirectory(const ConnectorMachine& machine) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  machine.Admin({"attrib", kSystemDirectory + "\\nosuch.dll"});
}

// The best of a few runs each, in turn: the installs are short. The figure
// is the install into a directory the machine has looked into before (its
// saved name index); the first install after a host program filled the
// directory, which must list it, is shown beside it.
int FullSystemDirectory() {
  constexpr int kRounds = 11;
  double empty = 1e9;
  double full = 1e9;
  double firstLook = 1e9;
  for (int round = 0; round < kRounds && empty > 0 && full > 0 && firstLook > 0; ++round) {
    auto machine = PrepareSystemDirectory(0);
    LookIntoSystemDirectory(*machine);
    empty = std::min(empty, SecondsOf([&] { return Install(*machine); }));
    machine = PrepareSystemDirectory(20000);
    LookIntoSystemDirectory(*machine);
    full = std::min(full, SecondsOf([&] { return Install(*machine); }));
    machine = PrepareSystemDirectory(20000);
    firstLook = std::min(firstLook, SecondsOf([&] { return Install(*machine); }));
  }
  if (empty > 0 && firstLook > 0) {
    std::printf(
        "install of 100 members into a system directory of 20,000 files just put there by a host program "
        "(listed first): %.3f s, into an empty one %.3f s, ratio %.2f\n",
        firstLook, empty, firstLook / empty);
  }
  return Report("install of 100 members into a system directory of 20,000 files", full, "into an empty one", empty,
                1.3);
}

// Both sides the best of three, in turn, so that a busy spell of the shared
// host slows both rather than one. With `flushed`, the anchor is cp -r
// followed by sync -f of the copy's file system: the install flushes what it
// installed before it reports success, so the anchor puts its copy on the
// disk too.
std::optional<std::pair<double, double>> InstallAndCopySeconds(bool flushed) {
  auto machine = Prepare({"INSTALLDIR", 10000, true});
  PristineRoot pristine(*machine);
  std::string members = machine->Scratch() + "/members";
  double copy = 1e9;
  double install = 1e9;
  for (int round = 0; round < 3; ++round) {
    std::string target = machine->Scratch() + "/copy" + std::to_string(round);
    std::string command = "cp -r '" + members + "' '" + target + "'" + (flushed ? " && sync -f '" + target + "'" : "");
    copy = std::min(copy, SecondsOf([&] { return RunProgram({"/bin/sh", "-c", command}).exitCode == 0; }));
    if (round > 0) pristine.Restore();
    double seconds = SecondsOf([&] { return Install(*machine); });
    if (seconds < 0 || copy < 0) return std::nullopt;
    install = std::min(install, seconds);
  }
  return std::pair{install, copy};
}

// A new directory on a disk for the machines: under /var/tmp, which must not
// be a tmpfs (else the figure would not meet a disk). Empty when there is none.
std::string DiskDirectory() {
  struct statfs fs {};
  if (statfs("/var/tmp", &fs) != 0 || fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return {};
  char name[] = "/var/tmp/zentris-bench-XXXXXX";
  return mkdtemp(name) ? name : std::string();
}

int AgainstCopy() {
  auto inMemory = InstallAndCopySeconds(false);
  int missed = Report("install of 10,000 plain 1 KB members (memory)", inMemory ? inMemory->first : -1,
                      "cp -r of the same files", inMemory ? inMemory->second : 1, 3.0);
  std::string disk = DiskDirectory();
  if (disk.empty()) {
    std::printf("install of 10,000 plain 1 KB members (disk): FAILED: /var/tmp is no disk here\n");
    return 1;
  }
  const char* chosen = getenv("TMPDIR");
  std::string memory = chosen ? chosen : "";
  setenv("TMPDIR", disk.c_str(), 1);
  auto onDisk = InstallAndCopySeconds(true);
  if (memory.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", memory.c_str(), 1);
  }
  std::filesystem::remove_all(disk);
  missed |= Report("install of 10,000 plain 1 KB members (disk, /var/tmp)", onDisk ? onDisk->first : -1,
                   "cp -r + sync -f of the same files", onDisk ? onDisk->second : 1, 2.5);
  return missed;
}

// The system calls of one install by name ("total" for all), counted by
// strace -f over every process of the run; empty when strace cannot run.
std::map<std::string, long> SystemCalls(const ConnectorMachine& machine) {
  std::string summary = machine.Scratch() + "/strace-summary.txt";
  std::vector<std::string> argv = {"/usr/bin/strace",
                                   "-f",
                                   "-c",
                                   "-U",
                                   "name,calls",
                                   "-o",
                                   summary,
                                   zentris::test::BinPath("zentris-setup"),
                                   "--machine",
                                   machine.Machine().Root(),
                                   "install",
                                   zentris::test::BinPath("tavrix_setup.so")};
  for (const auto& parameter : InstallParameters()) argv.push_back(parameter);
  std::map<std::string, long> calls;
  if (RunProgram(argv).exitCode != 0) return calls;
  std::istringstream lines(zentris::test::TempMachine::ReadFile(summary));
  std::string name;
  long count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    if (words >> name >> count) calls[name] = count;
  }
  return calls;
}

// System calls per member: the difference between installs of 2,000 and
// 1,000 members, so that what a run pays once drops out.
std::map<std::string, double> CallsPerMember(bool plain) {
  auto small = Prepare({"INSTALLDIR", 1000, plain});
  auto large = Prepare({"INSTALLDIR", 2000, plain});
  std::map<std::string, long> fewer = SystemCalls(*small);
  std::map<std::string, long> more = SystemCalls(*large);
  std::map<std::string, double> perMember;
  for (const auto& [name, count] : more) perMember[name] = (count - fewer[name]) / 1000.0;
  return perMember;
}

int SystemCallsPerMember() {
  auto plain = CallsPerMember(true);
  auto compressed = CallsPerMember(false);
  if (!plain.count("total") || !compressed.count("total") || plain["total"] <= 0) {
    std::printf("system calls per member: FAILED to run strace\n");
    return 1;
  }
  std::printf("system calls per plain member: %.1f (limit 25):", plain["total"]);
  for (const auto& [name, count] : plain)
    if (name != "total" && count >= 0.05) std::printf(" %s %.1f", name.c_str(), count);
  std::printf("\n");
  int missed = plain["total"] <= 25 ? 0 : 1;
  missed |=
      Report("system calls per SZDD member", compressed["total"], "per plain member", plain["total"], 1.3, "calls");
  return missed;
}

// The machine of a preview figure: what the install touches, beside 20,000
// files and 50,000 registry values that it does not.
bool FillMachine(const ConnectorMachine& machine) {
  const std::string data = machine.Host("C:\\Data");
  for (int folder = 0; folder < 20; ++folder) {
    const std::string directory = data + "/folder" + std::to_string(folder);
    std::filesystem::create_directories(directory);
    for (int i = 0; i < 1000; ++i)
      zentris::test::TempMachine::WriteFile(directory + "/file" + std::to_string(i) + ".txt", MemberContent(i));
  }
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int key = 0; key < 500; ++key) {
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key" + std::to_string(key) + "]\r\n";
    for (int value = 0; value < 100; ++value)
      text += "\"Value" + std::to_string(value) + "\"=\"" + std::to_string(key * 100 + value) + "\"\r\n";
    text += "\r\n";
  }
  const std::string file = machine.Scratch() + "/bench.reg";
  zentris::test::TempMachine::WriteFile(file, text);
  auto imported = machine.Admin({"reg", "import", file});
  if (imported.exitCode != 0)
    std::fprintf(stderr, "reg import failed: %s%s\n", imported.out.c_str(), imported.err.c_str());
  return imported.exitCode == 0;
}

bool Preview(const ConnectorMachine& machine) {
  std::vector<std::string> argv = {zentris::test::BinPath("zentris-setup"),
                                   "--machine",
                                   machine.Machine().Root(),
                                   "--preview",
                                   "--summary",
                                   "install",
                                   zentris::test::BinPath("tavrix_setup.so")};
  for (const auto& parameter : InstallParameters()) argv.push_back(parameter);
  auto run = RunProgram(argv);
  if (run.exitCode != 0)
    std::fprintf(stderr, "preview failed (%d): %s%s\n", run.exitCode, run.out.c_str(), run.err.c_str());
  return run.exitCode == 0;
}

// Both the best of three, in turn; the preview leaves the machine as it is,
// the install starts from it each time.
int PreviewAgainstInstall() {
  auto machine = Prepare({"INSTALLDIR", 10000, true});
  if (!FillMachine(*machine)) return Report("--preview of that install", -1, "the install", -1, 2.0);
  PristineRoot pristine(*machine);
  double preview = 1e9;
  double install = 1e9;
  for (int round = 0; round < 3; ++round) {
    preview = std::min(preview, SecondsOf([&] { return Preview(*machine); }));
    if (round > 0) pristine.Restore();
    install = std::min(install, SecondsOf([&] { return Install(*machine); }));
    if (preview < 0 || install < 0) break;
  }
  return Report("--preview of that install on a machine of 20,000 files and 50,000 values", preview, "the install",
                install, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--quick") {
      quick = true;
    } else if (word == "scaling" || word == "system" || word == "copy" || word == "calls" || word == "preview") {
      chosen.push_back(word);
    } else {
      std::fprintf(stderr, "usage: install_bench [--quick] [scaling|system|copy|calls|preview ...]\n");
      return 2;
    }
  }
  auto wanted = [&](const char* figure) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), figure) != chosen.end();
  };
  zentris::bench::PreferMemoryTempDirectory();
  int missed = 0;
  if (wanted("scaling")) missed |= Scaling(quick);
  if (wanted("system")) missed |= FullSystemDirectory();
  if (wanted("copy")) missed |= AgainstCopy();
  if (wanted("calls")) missed |= SystemCallsPerMember();
  if (wanted("preview")) missed |= PreviewAgainstInstall();
  return missed;
}
