// Peak memory of installs with large members, as users run them:
// zentris-setup runs tavrix_setup's Install on a fresh machine, from a
// package zentris-pack built, all on a disk (a directory under /var/tmp,
// checked not to be a tmpfs, deleted afterwards). The peak resident size of
// the zentris-setup process is what /usr/bin/time -f %M reports. Figures:
// under 32 MB for
//   - one member of 200 MB, stored as it is (copied in pieces) and
//     SZDD-compressed (expanded as it is read);
//   - a package of 1 GB, 50 members of 20 MB (every other one stored as it
//     is, copied in pieces).
// Beside each: the same install of one 1 KB member (what the process costs
// without large members; the ratio is against it) and `cp` of the same
// files.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/connector_machine.h"
#include "support/run_program.h"
#include "support/temp_machine.h"

namespace {

using zentris::test::ConnectorMachine;
using zentris::test::RunProgram;

constexpr double kLimitMb = 32;
const std::string kInstallDirectory = "C:\\ZENTRIS\\MSMail";

struct Member {
  std::uint64_t bytes;
  bool plain;  // stored as it is, else SZDD-compressed
};

// Words drawn at random between runs of random bytes, as in a program's
// file: SZDD stores them at about three quarters of their size. Written in
// pieces, so that the bench holds no member whole.
void WriteMemberSource(const std::string& path, std::uint64_t bytes, std::mt19937& random) {
  static const char* const kWords[] = {"mail ", "gateway ", "X.400 ", "route ",   "address ", "mapping ",
                                       "rule ", "server ",  "queue ", "message ", "\r\n",     "0x7f3a "};
  std::ofstream out(path, std::ios::binary);
  std::string piece;
  while (bytes > 0) {
    piece.clear();
    while (piece.size() < 1 << 20) {
      piece += kWords[random() % std::size(kWords)];
      for (unsigned k = random() % 12; k > 0; --k) piece += static_cast<char>(random());
    }
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, piece.size()));
    out.write(piece.data(), static_cast<std::streamsize>(count));
    bytes -= count;
  }
}

std::vector<std::string> InstallParameters() {
  return {
      "Options=TAVRIX",          "LogPath=C:\\Temp\\install.log",        "TransferDir=C:\\Transfer",
      "ArchiveFile=tavrix.pkg",  "SERVICENAME=KELDRIM.Tavrix",           "SERVICEDESCRIPTION=ZENTRIS Plus for MS Mail",
      "TABPAGE=MS Mail Gateway", "INSTALLDIRECTORY=" + kInstallDirectory};
}

// The peak resident size in MB of the program, or -1 when it failed.
double PeakMb(const std::vector<std::string>& argv, const std::string& scratch) {
  std::string report = scratch + "/peak.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
  timed.insert(timed.end(), argv.begin(), argv.end());
  auto run = RunProgram(timed);
  if (run.exitCode != 0) {
    std::fprintf(stderr, "%s failed (%d): %s%s\n", argv[0].c_str(), run.exitCode, run.out.c_str(), run.err.c_str());
    return -1;
  }
  std::ifstream in(report);
  long kb = -1;
  return in >> kb ? static_cast<double>(kb) / 1024 : -1;
}

struct Peaks {
  double install = -1;
  double cp = -1;
  double seconds = -1;
};

// A fresh machine with a package of these members in INSTALLDIR, installed
// once under /usr/bin/time; then cp of the members' sources.
Peaks MeasureInstall(const std::vector<Member>& members) {
  ConnectorMachine machine;
  std::filesystem::create_directories(machine.Host("c:\\Program Files\\Common Files\\KELDRIM"));
  std::filesystem::create_directories(machine.Host("C:\\Temp"));
  const std::string& scratch = machine.Scratch();
  std::filesystem::copy_file(zentris::test::BinPath("gateway-service"), scratch + "/pordex32.exe");
  machine.WriteRuleHiveSources("bench ");
  std::string manifest = "INSTALLDIR pordex32.exe pordex32.exe store=plain\n";
  for (const auto& hive : zentris::test::kRuleHives)
    manifest += std::string("KEYFILES ") + hive.file + " " + hive.file + " store=plain\n";
  std::filesystem::create_directories(scratch + "/members");
  std::mt19937 random(20);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::string name = "m" + std::to_string(i) + ".dat";
    WriteMemberSource(scratch + "/members/" + name, members[i].bytes, random);
    manifest += "INSTALLDIR members/" + name + " " + name + (members[i].plain ? " store=plain\n" : "\n");
  }
  machine.BuildPackage(manifest, "C:\\Transfer\\tavrix.pkg");

  Peaks peaks;
  std::vector<std::string> install = {zentris::test::BinPath("zentris-setup"), "--machine", machine.Machine().Root(),
                                      "install", zentris::test::BinPath("tavrix_setup.so")};
  for (const auto& parameter : InstallParameters()) install.push_back(parameter);
  auto start = std::chrono::steady_clock::now();
  peaks.install = PeakMb(install, scratch);
  peaks.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::string name = "m" + std::to_string(i) + ".dat";
    std::error_code size;
    if (std::filesystem::file_size(machine.Host(kInstallDirectory + "\\" + name), size) != members[i].bytes) {
      std::fprintf(stderr, "%s was not installed whole\n", name.c_str());
      peaks.install = -1;
    }
  }
  peaks.cp = PeakMb({"/bin/cp", "-r", scratch + "/members", scratch + "/copy"}, scratch);
  return peaks;
}

int Report(const char* what, const Peaks& large, const Peaks& small) {
  if (large.install < 0 || large.cp < 0 || small.install < 0) {
    std::printf("%s: FAILED to run\n", what);
    return 1;
  }
  bool reached = large.install < kLimitMb;
  std::printf(
      "%s: peak RSS %.1f MB (limit %.0f MB; %.1f s); the install of one 1 KB member %.1f MB, ratio %.2f; "
      "cp of the same files %.1f MB%s\n",
      what, large.install, kLimitMb, large.seconds, small.install, large.install / small.install, large.cp,
      reached ? "" : "  MISSED");
  return reached ? 0 : 1;
}

// A new directory on a disk: under /var/tmp, which must not be a tmpfs.
std::string DiskDirectory() {
  if (!zentris::test::OnDisk("/var/tmp")) return {};
  char name[] = "/var/tmp/zentris-memory-bench-XXXXXX";
  return mkdtemp(name) ? name : std::string();
}

}  // namespace

int main() {
  std::string disk = DiskDirectory();
  if (disk.empty()) {
    std::printf("install memory: FAILED: /var/tmp is no disk here\n");
    return 1;
  }
  int missed = 0;
  {
    zentris::test::ScopedTemporaryDirectory onDisk(disk);
    Peaks small = MeasureInstall({{1024, false}});
    missed |= Report("install of one 200 MB member stored as it is", MeasureInstall({{200u << 20, true}}), small);
    missed |= Report("install of one 200 MB member SZDD-compressed", MeasureInstall({{200u << 20, false}}), small);
    std::vector<Member> gigabyte;
    for (int i = 0; i < 50; ++i) gigabyte.push_back({20u << 20, i % 2 == 1});
    missed |= Report("install of a 1 GB package of 50 members of 20 MB", MeasureInstall(gigabyte), small);
  }
  std::filesystem::remove_all(disk);
  return missed;
}
