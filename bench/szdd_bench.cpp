// SZDD against its anchors, side by side in one run on a 30 MB program-like
// mix (deterministic: the same bytes on every machine):
// - expansion: at least 5 times libmspack's throughput, on mscompress's file
//   and on ours, both memory to memory;
// - compression: never larger than mscompress on the mix and on text,
//   incompressible, run-length and small inputs, and at least 20 times
//   faster than mscompress on the mix (the program, file to file, against
//   our compressor memory to memory).
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anchors/szdd_anchors.h"
#include "support/szdd_samples.h"
#include "platform/szdd.h"
#include "support/temp_machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zentris::anchors;
using namespace zentris::test;

constexpr double kExpandFigure = 5.0;
constexpr double kCompressFigure = 20.0;
constexpr int kRuns = 3;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestSeconds(const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, Seconds(work));
  return best;
}

bool Check(bool ok, const char* what) {
  if (!ok) std::printf("MISSED: %s\n", what);
  return ok;
}

bool CompareExpansion(const char* name, const Bytes& file, const Bytes& original) {
  Bytes ours;
  MspackResult theirs;
  double oursSeconds = BestSeconds([&] { platform::szdd::ExpandBytes(file, ours); });
  double theirSeconds = BestSeconds([&] { theirs = MspackExpand(file); });
  double mb = static_cast<double>(original.size()) / 1e6;
  double ratio = theirSeconds / oursSeconds;
  std::printf("expand %-16s ours %7.1f MB/s   libmspack %7.1f MB/s   ratio %5.1fx (figure %.0fx)\n", name,
              mb / oursSeconds, mb / theirSeconds, ratio, kExpandFigure);
  bool ok = Check(ours == original && theirs.error == 0 && theirs.bytes == original, "expanded bytes differ");
  return Check(ratio >= kExpandFigure, "expansion throughput") && ok;
}

}  // namespace

int main() {
  if (MscompressPath().empty()) {
    std::printf("mscompress is not installed (Debian package mscompress)\n");
    return 1;
  }
  zentris::test::TempDirectory work;
  bool ok = true;

  const Bytes mix = MixedBytes(30'000'000, 2024);
  Bytes ours;
  double oursSeconds = BestSeconds([&] { ours = platform::szdd::CompressBytes(mix); });
  std::optional<Bytes> theirs;
  double theirSeconds = Seconds([&] { theirs = Mscompress(mix, work.Path()); });
  if (!Check(theirs.has_value(), "mscompress ran")) return 1;
  double ratio = theirSeconds / oursSeconds;
  std::printf("compress mix 30 MB   ours %.3f s %zu bytes   mscompress %.3f s %zu bytes   speed %.1fx (figure %.0fx)\n",
              oursSeconds, ours.size(), theirSeconds, theirs->size(), ratio, kCompressFigure);
  ok = Check(ratio >= kCompressFigure, "compression speed") && ok;
  ok = Check(ours.size() <= theirs->size(), "compressed size of the mix") && ok;

  ok = CompareExpansion("mscompress file", *theirs, mix) && ok;
  ok = CompareExpansion("our file", ours, mix) && ok;

  const struct {
    const char* name;
    Bytes bytes;
  } inputs[] = {
      {"text 4 MB", TextBytes(4'000'000, 1)},
      {"random 1 MB", RandomBytes(1'000'000, 2)},
      {"zeros 1 MB", Bytes(1'000'000, 0)},
      {"mix 64 KB", MixedBytes(65'536, 3)},
      {"text 100 B", TextBytes(100, 4)},
  };
  for (const auto& input : inputs) {
    Bytes mine = platform::szdd::CompressBytes(input.bytes);
    auto made = Mscompress(input.bytes, work.Path());
    if (!Check(made.has_value(), "mscompress ran")) return 1;
    std::printf("compress %-12s ours %9zu bytes   mscompress %9zu bytes   %+.2f%%\n", input.name, mine.size(),
                made->size(), 100.0 * (static_cast<double>(mine.size()) / static_cast<double>(made->size()) - 1));
    ok = Check(mine.size() <= made->size(), input.name) && ok;
  }
  std::printf(ok ? "szdd: all figures reached\n" : "szdd: figures missed\n");
  return ok ? 0 : 1;
}
