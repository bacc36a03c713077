// Replay of an archive log of 10,000 and of 100,000 lines on fresh machines:
// the time must grow linearly (the larger at most 12 times the smaller).
// Nine lines in ten name files that the replay deletes, spread over
// directories of 100; one in ten names one of 100 shared DLLs whose counts it
// lowers; every fifth line belongs to another section and is kept.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"
#include "bench_support.h"
#include "support/temp_machine.h"
#include "toolkit/package/archive_log.h"
#include "toolkit/registry/registry_key.h"

namespace {

constexpr double kLimit = 12.0;

double ReplaySeconds(int lines) {
  zentris::test::TempMachine machine;
  std::string logHost = machine.Host(u"C:\\Program Files\\Common Files\\KELDRIM\\quillex.arclog");
  std::filesystem::create_directories(std::filesystem::path(logHost).parent_path());
  std::string filesHost = machine.Host(u"C:\\files");
  {
    setup::RegistryKey key(platform::HkeyLocalMachine(),
                           u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    for (int k = 0; k < 100; ++k)
      key.WriteDword(u"C:\\shared\\s" + platform::Utf8ToWide(std::to_string(k)) + u".dll", 1000000);
  }
  std::ofstream log(logHost, std::ios::binary);
  for (int i = 0; i < lines; ++i) {
    std::string section = i % 5 == 4 ? "OTHER" : "NOTESFILE";
    if (i % 10 == 9) {
      log << section << " S \"C:\\shared\\s" << (i / 10) % 100 << ".dll\"\r\n";
      continue;
    }
    std::string dir = "d" + std::to_string(i / 100);
    std::string name = "f" + std::to_string(i) + ".txt";
    if (i % 100 == 0) std::filesystem::create_directories(filesHost + "/" + dir);
    std::ofstream(filesHost + "/" + dir + "/" + name) << "x";
    log << section << " - \"C:\\files\\" << dir << "\\" << name << "\"\r\n";
  }
  log.close();
  package::ArchiveLog archiveLog(u"quillex");
  auto start = std::chrono::steady_clock::now();
  int result = archiveLog.Replay(u"NOTESFILE");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result != 1) {
    std::fprintf(stderr, "replay of %d lines failed\n", lines);
    return -1;
  }
  return seconds;
}

}  // namespace

int main() {
  return zentris::bench::CompareScaling("archive log replay", "lines", 10000, 100000, kLimit, ReplaySeconds);
}
