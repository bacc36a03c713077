// Peak memory of CopyAll of a 200 MB package of 100 members of 2 MB each:
// members are streamed one at a time, so the peak must stay under 64 MB. Each
// run is a child process of its own, measured with wait4's rusage; the
// anchor is the same child doing everything but the copy.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/szdd.h"
#include "platform/text.h"
#include "bench_support.h"
#include "support/temp_machine.h"
#include "toolkit/package/archive.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/package_installer.h"
#include "toolkit/package/zip_file.h"

namespace {

constexpr int kMembers = 100;
constexpr std::size_t kMemberSize = 2 * 1024 * 1024;
constexpr long kLimitKb = 64 * 1024;
const std::u16string kPackage = u"C:\\transfer\\large.pkg";

// Random bytes: SZDD stores them at about their own size, so the package
// holds some 200 MB.
std::vector<std::uint8_t> MemberContent(std::mt19937& random) {
  std::vector<std::uint8_t> content(kMemberSize);
  for (std::uint8_t& byte : content) byte = static_cast<std::uint8_t>(random());
  return content;
}

// Written member by member, never whole in memory.
bool WritePackage() {
  package::OwnedFile file(kPackage, platform::kGenericWrite, 0, platform::kCreateAlways);
  if (!file.IsOpen()) return false;
  package::FileSink sink(file);
  package::Archive archive(sink);
  archive.WriteU16(2);
  archive.WriteU16(kMembers);
  std::mt19937 random(7);
  std::uint64_t total = 4;
  for (int i = 0; i < kMembers; ++i) {
    package::CZIPFile member;
    std::vector<std::uint8_t> content = MemberContent(random);
    // Every other member stored as it is, so that both forms are copied.
    if (i % 2) {
      member.data = platform::szdd::CompressBytes(content);
    } else {
      member.data = std::move(content);
    }
    member.info.section = u"A";
    member.info.fileName = u"m" + platform::Utf8ToWide(std::to_string(i)) + u".bin";
    member.info.size = static_cast<std::int32_t>(kMemberSize);
    total += member.data.size();
    member.Serialize(archive);
  }
  archive.Flush();
  std::printf("package: %d members, %.1f MB stored\n", kMembers, total / 1048576.0);
  return true;
}

int Child(const std::string& root, bool copy) {
  platform::SelectMachine(root);
  if (platform::PrepareMachine()) return 3;
  package::PackageInstaller installer(kPackage, u"quillex");
  installer.AddSection(u"A", u"C:\\inst");
  if (!copy) return 0;
  return installer.CopyAll() == 1 ? 0 : 4;
}

// The peak resident size in KB of a child running this program with `mode`.
long PeakKb(const std::string& root, const char* mode) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "copy_all_memory_bench", mode, root.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child %s failed (status %d)\n", mode, status);
    return -1;
  }
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  zentris::bench::PreferMemoryTempDirectory();
  if (argc == 3 && std::strcmp(argv[1], "--copy") == 0) return Child(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "--idle") == 0) return Child(argv[2], false);
  zentris::test::TempMachine machine;
  platform::CreateDirectory(u"C:\\transfer");
  platform::CreateDirectory(u"C:\\inst");
  platform::CreateDirectory(u"C:\\Program Files\\Common Files\\KELDRIM");
  if (!WritePackage()) return 1;
  long idle = PeakKb(machine.Root(), "--idle");
  long copy = PeakKb(machine.Root(), "--copy");
  if (idle < 0 || copy < 0) return 1;
  std::printf("CopyAll peak RSS: %.1f MB (the same process without the copy: %.1f MB; limit %.0f MB)\n",
              copy / 1024.0, idle / 1024.0, kLimitKb / 1024.0);
  return copy < kLimitKb ? 0 : 1;
}
