// CopyAll of a package of 1,000 and of 10,000 small SZDD-compressed members,
// each into a fresh machine, in process: the time must grow linearly (the
// larger at most 11 times the smaller). All members go into one directory, as
// a package's section puts them; install_bench runs the same through the
// setup host.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/szdd.h"
#include "platform/text.h"
#include "support/package_bytes.h"
#include "bench_support.h"
#include "support/temp_machine.h"
#include "toolkit/package/package_installer.h"

namespace {

constexpr double kLimit = 11.0;

std::u16string Text(const std::string& ascii) { return platform::Utf8ToWide(ascii); }

std::string MemberContent(int index) {
  std::string content;
  for (int line = 0; line < 40; ++line)
    content += "member " + std::to_string(index) + " line " + std::to_string(line) + " of the sample text\n";
  return content;
}

double CopySeconds(int members) {
  zentris::test::TempMachine machine;
  std::vector<package::CZIPFile> records;
  for (int i = 0; i < members; ++i) {
    std::string content = MemberContent(i);
    package::CZIPFile member = zentris::test::PackageMember(
        u"S", Text("f" + std::to_string(i) + ".dll"), content);
    member.data = platform::szdd::CompressBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    records.push_back(std::move(member));
  }
  machine.WriteFile(machine.Host(u"C:\\transfer\\bench.pkg"), zentris::test::PackageBytes(records));
  platform::CreateDirectory(u"C:\\Program Files\\Common Files\\KELDRIM");
  platform::CreateDirectory(u"C:\\inst");
  package::PackageInstaller installer(u"C:\\transfer\\bench.pkg", u"quillex");
  installer.AddSection(u"S", u"C:\\inst");
  auto start = std::chrono::steady_clock::now();
  int result = installer.CopyAll();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t copied = installer.CopyList()->copied.Records().size();
  if (result != 1 || copied != static_cast<std::size_t>(members)) {
    std::fprintf(stderr, "CopyAll of %d members failed (%zu copied)\n", members, copied);
    return -1;
  }
  return seconds;
}

}  // namespace

int main() {
  return zentris::bench::CompareScaling("CopyAll", "members", 1000, 10000, kLimit, CopySeconds);
}
