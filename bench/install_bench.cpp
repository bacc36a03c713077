// Installs of the MS Mail connector as users run them: zentris-setup runs
// tavrix_setup's Install on a fresh machine, from a package that zentris-pack
// built, with every member in one directory. Figures:
//   - 10,000 members take at most 11 times as long as 1,000, and 50,000 at
//     most 5.5 times as long as 10,000 (SZDD-compressed 1 KB members);
//   - 100 members into a system directory that already holds 20,000 files
//     take at most 1.5 times as long as into an empty one;
//   - 10,000 plain 1 KB members install within 10 times the time that
//     `cp -r` takes to copy the same 10,000 files into a new directory of the
//     same file system.
// The machines lie in memory (/dev/shm) unless TMPDIR names a place; the copy
// figure is then also shown on /tmp's file system, where each move that must
// reach the disk waits for it.
// --quick leaves out the 50,000-member install (the longest by far); naming
// figures (scaling, system, copy) runs only those.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

bool Install(const ConnectorMachine& machine) {
  auto run = machine.Setup("install", "tavrix_setup.so",
                           {"Options=TAVRIX", "LogPath=C:\\Temp\\install.log", "TransferDir=C:\\Transfer",
                            "ArchiveFile=tavrix.pkg", "SERVICENAME=KELDRIM.Tavrix",
                            "SERVICEDESCRIPTION=ZENTRIS Plus for MS Mail", "TABPAGE=MS Mail Gateway",
                            "INSTALLDIRECTORY=" + kInstallDirectory});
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

int Report(const char* what, double ours, const char* anchorWhat, double anchor, double limit) {
  if (ours <= 0 || anchor <= 0) {
    std::printf("%s: FAILED to run\n", what);
    return 1;
  }
  double ratio = ours / anchor;
  bool reached = ratio <= limit;
  std::printf("%s: %.3f s, %s %.3f s, ratio %.2f (limit %.1f)%s\n", what, ours, anchorWhat, anchor, ratio,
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

// The best of a few runs each, alternating: the installs are short.
int FullSystemDirectory() {
  constexpr int kRounds = 11;
  double empty = 1e9;
  double full = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    double seconds = InstallSeconds({"SYSTEM32", 100});
    empty = seconds < 0 ? -1 : std::min(empty, seconds);
    auto machine = Prepare({"SYSTEM32", 100});
    std::string system = machine->Host(kSystemDirectory);
    for (int i = 0; i < 20000; ++i)
      zentris::test::TempMachine::WriteFile(system + "/sys" + std::to_string(i) + ".dll", "x");
    seconds = SecondsOf([&] { return Install(*machine); });
    full = seconds < 0 ? -1 : std::min(full, seconds);
    if (empty < 0 || full < 0) break;
  }
  return Report("install of 100 members into a system directory of 20,000 files", full, "into an empty one", empty,
                1.5);
}

// Both sides the best of three, in turn, so that a busy spell of the shared
// host slows both rather than one.
std::optional<std::pair<double, double>> InstallAndCopySeconds() {
  auto machine = Prepare({"INSTALLDIR", 10000, true});
  PristineRoot pristine(*machine);
  std::string members = machine->Scratch() + "/members";
  double copy = 1e9;
  double install = 1e9;
  for (int round = 0; round < 3; ++round) {
    std::string target = machine->Scratch() + "/copy" + std::to_string(round);
    copy = std::min(copy, SecondsOf([&] { return RunProgram({"/bin/cp", "-r", members, target}).exitCode == 0; }));
    if (round > 0) pristine.Restore();
    double seconds = SecondsOf([&] { return Install(*machine); });
    if (seconds < 0 || copy < 0) return std::nullopt;
    install = std::min(install, seconds);
  }
  return std::pair{install, copy};
}

int AgainstCopy() {
  auto seconds = InstallAndCopySeconds();
  int missed = Report("install of 10,000 plain 1 KB members", seconds ? seconds->first : -1, "cp -r of the same files",
                      seconds ? seconds->second : 1, 10.0);
  // The figure is taken in memory, like the others; on a disk each member's
  // move with MOVEFILE_WRITE_THROUGH also waits for two flushes, which cp
  // does not do. That cost is shown here beside it.
  const char* chosen = getenv("TMPDIR");
  if (const std::string memory = chosen ? chosen : ""; memory == "/dev/shm") {
    setenv("TMPDIR", "/tmp", 1);
    if (auto onDisk = InstallAndCopySeconds()) {
      std::printf("  for reference, on /tmp's file system: %.3f s, cp -r %.3f s, ratio %.2f (flushed moves)\n",
                  onDisk->first, onDisk->second, onDisk->first / onDisk->second);
    }
    setenv("TMPDIR", memory.c_str(), 1);
  }
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--quick") {
      quick = true;
    } else if (word == "scaling" || word == "system" || word == "copy") {
      chosen.push_back(word);
    } else {
      std::fprintf(stderr, "usage: install_bench [--quick] [scaling|system|copy ...]\n");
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
  return missed;
}
